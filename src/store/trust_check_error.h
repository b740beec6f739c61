// TrustCheckError: the error of the peer-pin and replay checks. Rejected refuses the peer,
// key or message (received mail is dropped and acknowledged); Failed means the trust state
// could not be locked, read, encoded or written (the run stops, the message stays on the
// server). Its display text is the message alone.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "base/error.h"

namespace zuvek::store {

struct TrustCheckError {
  enum class Kind { Rejected, Failed };
  Kind kind;
  std::string message;

  static TrustCheckError rejected(std::string text) { return {Kind::Rejected, std::move(text)}; }
  static TrustCheckError failed(std::string text) { return {Kind::Failed, std::move(text)}; }
  bool is_rejected() const { return kind == Kind::Rejected; }
  // The message as a plain Error, for callers that treat both kinds alike.
  Error to_error() const { return Error(message); }
};

// A value or a TrustCheckError, shaped like Result.
template <class T>
class [[nodiscard]] TrustResult {
 public:
  TrustResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  TrustResult(TrustCheckError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  T& value() & { assert(has_value()); return std::get<0>(state_); }
  const T& value() const& { assert(has_value()); return std::get<0>(state_); }
  T&& value() && { assert(has_value()); return std::get<0>(std::move(state_)); }
  const T& operator*() const& { return value(); }
  const T* operator->() const { return &value(); }
  const TrustCheckError& error() const { assert(!has_value()); return std::get<1>(state_); }

 private:
  std::variant<T, TrustCheckError> state_;
};

template <>
class [[nodiscard]] TrustResult<void> {
 public:
  TrustResult() = default;
  TrustResult(TrustCheckError error) : error_(std::move(error)) {}

  bool has_value() const { return !error_.has_value(); }
  explicit operator bool() const { return has_value(); }
  const TrustCheckError& error() const { assert(!has_value()); return *error_; }

 private:
  std::optional<TrustCheckError> error_;
};

}  // namespace zuvek::store
