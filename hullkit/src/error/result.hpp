// Result<T, E>: a value or the error that took its place. Expected failures of the game-data
// readers travel as these; asking a failed result for its value is a broken invariant and
// throws.
#pragma once

#include <concepts>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

namespace hullkit {

// The error side of a Result, marked so that it never converts into the value side.
template <class E>
struct Err {
    E error;
};

template <class E>
Err<std::decay_t<E>> fail(E&& error) {
    return {std::forward<E>(error)};
}

template <class T, class E>
class [[nodiscard]] Result {
  public:
    template <class U = T>
    requires std::constructible_from<T, U&&> Result(U&& value)
        : state_(std::in_place_index<0>, std::forward<U>(value)) {}
    template <class F>
    requires std::constructible_from<E, F&&> Result(Err<F> failure)
        : state_(std::in_place_index<1>, std::move(failure.error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(checked_value()); }
    const T& value() const& { return std::get<0>(checked_value()); }
    T&& value() && { return std::get<0>(std::move(checked_value())); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    E& error() & { return std::get<1>(checked_error()); }
    const E& error() const& { return std::get<1>(checked_error()); }
    E&& error() && { return std::get<1>(std::move(checked_error())); }

  private:
    std::variant<T, E>& checked_value() {
        if (!ok()) throw std::logic_error("value of a failed result");
        return state_;
    }
    const std::variant<T, E>& checked_value() const {
        if (!ok()) throw std::logic_error("value of a failed result");
        return state_;
    }
    std::variant<T, E>& checked_error() {
        if (ok()) throw std::logic_error("error of a successful result");
        return state_;
    }
    const std::variant<T, E>& checked_error() const {
        if (ok()) throw std::logic_error("error of a successful result");
        return state_;
    }

    std::variant<T, E> state_;
};

// A result without a value: success, or the error.
template <class E>
class [[nodiscard]] Result<void, E> {
  public:
    Result() = default;
    template <class F>
    requires std::constructible_from<E, F&&> Result(Err<F> failure)
        : error_(std::move(failure.error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }

    const E& error() const& {
        if (!failed_) throw std::logic_error("error of a successful result");
        return error_;
    }

  private:
    E error_{};
    bool failed_ = false;
};

}  // namespace hullkit
