// A value or the reason there is none, for the reads below the font outcome: a minimal form of
// C++23's std::expected (the toolchain is C++20).
#pragma once

#include <cassert>
#include <utility>
#include <variant>

namespace standin {

// The reason carried in place of a value.
template <class E> struct Unexpected { E error; };
template <class E> Unexpected<E> Fail(E error) {
    return Unexpected<E>{error};
}

template <class T, class E> class [[nodiscard]] Expected {
public:
    Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Expected(Unexpected<E> reason) : state_(std::in_place_index<1>, reason.error) {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }
    T& value() & {
        assert(has_value());
        return std::get<0>(state_);
    }
    const T& value() const& {
        assert(has_value());
        return std::get<0>(state_);
    }
    T&& value() && {
        assert(has_value());
        return std::get<0>(std::move(state_));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    E error() const {
        assert(!has_value());
        return std::get<1>(state_);
    }

private:
    std::variant<T, E> state_;
};

// Success with no value, or the reason for failure.
template <class E> class [[nodiscard]] Expected<void, E> {
public:
    Expected() = default;
    Expected(Unexpected<E> reason) : failed_(true), error_(reason.error) {}

    bool has_value() const { return !failed_; }
    explicit operator bool() const { return has_value(); }
    E error() const {
        assert(failed_);
        return error_;
    }

private:
    bool failed_ = false;
    E error_{};
};

} // namespace standin
