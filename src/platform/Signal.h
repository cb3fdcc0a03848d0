#pragma once

#include "LifeToken.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

using ListenerId = uint64_t;

/// A list of listeners for one kind of notice. A listener may disconnect itself or others while
/// the notice is being sent; listeners connected during a send first hear the next one.
template <typename... Args> class Signal {
public:
    ListenerId connect(std::function<void(Args...)> listener)
    {
        ListenerId id = ++nextId;
        listeners.push_back({ id, std::make_shared<std::function<void(Args...)>>(std::move(listener)) });
        return id;
    }
    /// Connects for as long as the returned connection lives.
    [[nodiscard]] ScopedConnection connectScoped(std::function<void(Args...)> listener)
    {
        const ListenerId id = connect(std::move(listener));
        return ScopedConnection(life.watch(), [this, id] { disconnect(id); });
    }
    void disconnect(ListenerId id)
    {
        std::erase_if(listeners, [id](const Entry& entry) { return entry.id == id; });
    }
    void disconnectAll() { listeners.clear(); }
    bool empty() const { return listeners.empty(); }
    size_t size() const { return listeners.size(); }

    void emit(Args... args)
    {
        auto snapshot = listeners;
        for (auto& entry : snapshot) {
            bool stillConnected = std::any_of(
                listeners.begin(), listeners.end(), [&](const Entry& live) { return live.id == entry.id; });
            if (stillConnected) (*entry.function)(args...);
            if (stoppedBy(args...)) break;
        }
    }

private:
    /// A notice that can be stopped (key presses, orientation changes) reaches no later listener
    /// once one of them stopped it.
    template <typename First, typename... Rest> static bool stoppedBy(First& first, Rest&...)
    {
        if constexpr (requires { first.isStopped(); }) return first.isStopped();
        return false;
    }
    static bool stoppedBy() { return false; }

    struct Entry {
        ListenerId id;
        std::shared_ptr<std::function<void(Args...)>> function;
    };
    std::vector<Entry> listeners;
    ListenerId nextId = 0;
    LifeToken life;
};

}
