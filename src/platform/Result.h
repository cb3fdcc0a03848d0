#pragma once

#include <string>
#include <utility>
#include <variant>

namespace platform {

/// Why a runtime operation failed, in words fit for a log line.
struct Error {
    std::string message;
};

/// A value or the reason there is none. Runtime failures travel as values, never as exceptions.
template <typename T> class [[nodiscard]] Result {
public:
    Result(T value)
        : outcome(std::move(value))
    {
    }
    Result(Error error)
        : outcome(std::move(error))
    {
    }

    bool ok() const { return std::holds_alternative<T>(outcome); }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<T>(outcome); }
    const T& value() const& { return std::get<T>(outcome); }
    T&& value() && { return std::get<T>(std::move(outcome)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }
    const std::string& error() const { return std::get<Error>(outcome).message; }

private:
    std::variant<T, Error> outcome;
};

/// The outcome of an operation that yields nothing but can fail.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error error)
        : failure(std::move(error.message))
        , failed(true)
    {
    }
    static Status success() { return {}; }
    bool ok() const { return !failed; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return failure; }

private:
    std::string failure;
    bool failed = false;
};

}
