#pragma once

#include <functional>
#include <memory>

namespace platform {

/// Expires with its owner. A callback that may run after its object went away (a delayed call, a
/// posted task, a listener's disconnection) holds a `Watch` and asks it first. Copying or moving an
/// owner gives the copy a token of its own: liveness belongs to one object.
class LifeToken {
public:
    class Watch {
    public:
        Watch() = default;
        bool expired() const { return token.expired(); }
        explicit operator bool() const { return !expired(); }

    private:
        friend class LifeToken;
        explicit Watch(std::weak_ptr<const char> watched)
            : token(std::move(watched))
        {
        }
        std::weak_ptr<const char> token;
    };

    LifeToken() = default;
    LifeToken(const LifeToken&) { }
    // NOLINTNEXTLINE(bugprone-unhandled-self-assignment): an owner keeps its own token, always.
    LifeToken& operator=(const LifeToken&) { return *this; }

    Watch watch() const { return Watch(token); }
    /// Expires every watch now, before the owner goes (a teardown that must stop callbacks early).
    void expire() { token = std::make_shared<const char>(0); }

private:
    std::shared_ptr<const char> token = std::make_shared<const char>(0);
};

/// An owned connection to a listener list: disconnects when it goes, unless the list went first.
/// Movable, not copyable; assigning another connection disconnects the one held.
class ScopedConnection {
public:
    ScopedConnection() = default;
    template <typename Disconnect>
    ScopedConnection(LifeToken::Watch list, Disconnect disconnect)
        : source(std::move(list))
        , disconnectFunction(std::move(disconnect))
    {
    }
    ScopedConnection(ScopedConnection&& other) noexcept
        : source(std::move(other.source))
        , disconnectFunction(std::move(other.disconnectFunction))
    {
        other.disconnectFunction = nullptr;
    }
    ScopedConnection& operator=(ScopedConnection&& other) noexcept
    {
        if (this != &other) {
            disconnect();
            source = std::move(other.source);
            disconnectFunction = std::move(other.disconnectFunction);
            other.disconnectFunction = nullptr;
        }
        return *this;
    }
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;
    ~ScopedConnection() { disconnect(); }

    void disconnect()
    {
        auto disconnecting = std::move(disconnectFunction);
        disconnectFunction = nullptr;
        if (disconnecting && !source.expired()) disconnecting();
    }
    /// True while it holds a listener whose list still exists.
    bool connected() const { return disconnectFunction && !source.expired(); }

private:
    LifeToken::Watch source;
    std::function<void()> disconnectFunction;
};

}
