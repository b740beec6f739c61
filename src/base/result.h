// Result<T>: a value or an Error, shaped like std::expected (which g++ 12 lacks).
#pragma once

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/error.h"

namespace zuvek {

// Holds a value at variant index 0 or an Error at index 1, and the index is the only record of
// success. Callers must test before reading: the wrong accessor trips the assert or, with asserts
// compiled out, makes std::get throw std::bad_variant_access.
template <class T>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}
  // Lets a function return anything T can be built from, such as a std::string_view for a
  // std::string. The exclusions leave T, Error and Result itself to their own constructors.
  template <class U>
    requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, T> &&
             !std::is_same_v<std::remove_cvref_t<U>, Error> &&
             !std::is_same_v<std::remove_cvref_t<U>, Result<T>>)
  Result(U&& value) : state_(std::in_place_index<0>, T(std::forward<U>(value))) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { assert(has_value()); return std::get<0>(state_); }
  const T& value() const& { assert(has_value()); return std::get<0>(state_); }
  // Called on an rvalue, this hands out the stored value for moving, which is how ZUVEK_TRY takes
  // it without a copy.
  T&& value() && { assert(has_value()); return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  Error& error() & { assert(!has_value()); return std::get<1>(state_); }
  const Error& error() const& { assert(!has_value()); return std::get<1>(state_); }
  Error&& error() && { assert(!has_value()); return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Error> state_;
};

// With no value to store, an empty optional means success, so a default-constructed Result<void>
// is a success.
template <>
class [[nodiscard]] Result<void> {
 public:
  using value_type = void;
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool has_value() const { return !error_.has_value(); }
  explicit operator bool() const { return has_value(); }
  void value() const { assert(has_value()); }

  Error& error() & { assert(!has_value()); return *error_; }
  const Error& error() const& { assert(!has_value()); return *error_; }
  Error&& error() && { assert(!has_value()); return std::move(*error_); }

 private:
  std::optional<Error> error_;
};

inline Result<void> ok() { return {}; }

}  // namespace zuvek

#define ZUVEK_CONCAT_INNER(a, b) a##b
#define ZUVEK_CONCAT(a, b) ZUVEK_CONCAT_INNER(a, b)

// ZUVEK_TRY(auto x, expr): binds the value of a Result or returns its error from the enclosing function.
#define ZUVEK_TRY(declaration, expression)                                             \
  auto ZUVEK_CONCAT(zuvek_try_, __LINE__) = (expression);                             \
  if (!ZUVEK_CONCAT(zuvek_try_, __LINE__)) return std::move(ZUVEK_CONCAT(zuvek_try_, __LINE__)).error(); \
  declaration = std::move(ZUVEK_CONCAT(zuvek_try_, __LINE__)).value()

// ZUVEK_CHECK(expr): returns the error of a Result<void> (or any Result) from the enclosing function.
#define ZUVEK_CHECK(expression)                                                        \
  do {                                                                                 \
    auto zuvek_check_result = (expression);                                            \
    if (!zuvek_check_result) return std::move(zuvek_check_result).error();            \
  } while (0)
