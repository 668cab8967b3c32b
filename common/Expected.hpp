// A value or a typed error, for operations whose failure the caller words itself.
#pragma once

#include <utility>
#include <variant>

namespace qorl {

// Holds either a result or an error in one variant, whose index tells which: 0 for the value, 1
// for the error. A function returns a plain T to succeed or unexpected(e) to fail, and both
// convert implicitly. Callers test before reading, because reading the side that is not held
// throws std::bad_variant_access.
template <typename E>
struct Unexpected {
    E error;
};

template <typename E>
Unexpected<E> unexpected(E error) { return Unexpected<E>{std::move(error)}; }

template <typename T, typename E>
class Expected {
public:
    // Building by index instead of by type keeps value and error apart even when T and E are the
    // same type.
    Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Expected(Unexpected<E> failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}

    bool hasValue() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return hasValue(); }

    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &std::get<0>(state_); }
    const E& error() const& { return std::get<1>(state_); }

    friend bool operator==(const Expected&, const Expected&) = default;

private:
    std::variant<T, E> state_;
};

}  // namespace qorl
