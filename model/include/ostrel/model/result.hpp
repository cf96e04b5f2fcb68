/*
 * Carries either a success value or an error in one variant, with Err marking the error so that a
 * return statement picks the right constructor.
 */
#pragma once
// A value or an error. Library code never throws: fallible operations return Result.

#include <utility>
#include <variant>

namespace ostrel_model {

template <class E>
struct Err {
    E error;
};

template <class E>
Err<std::decay_t<E>> make_err(E&& e) {
    return Err<std::decay_t<E>>{std::forward<E>(e)};
}

template <class T, class E>
class Result {
public:
    // Alternatives are chosen by index, not by type, so Result still works when T and E are the
    // same type.
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Err<E> err) : v_(std::in_place_index<1>, std::move(err.error)) {}

    bool ok() const noexcept { return v_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    // Check ok() first: std::get throws std::bad_variant_access when the other alternative is
    // held.
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    const E& error() const& { return std::get<1>(v_); }
    E&& error() && { return std::get<1>(std::move(v_)); }

    T* operator->() { return &std::get<0>(v_); }
    const T* operator->() const { return &std::get<0>(v_); }
    T& operator*() & { return std::get<0>(v_); }

private:
    std::variant<T, E> v_;
};

}  // namespace ostrel_model
