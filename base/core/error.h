// Errors as values. An Error carries its full text, optionally the error it
// wraps (kept inspectable) and optionally a typed payload that callers can
// look for anywhere in the chain.
#pragma once

#include <any>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace base {

class Error {
 public:
  // A leaf error with the given text (like errors.New).
  explicit Error(std::string text);

  const std::string& Text() const { return node_->text; }
  // The wrapped error, or nullptr for a leaf.
  const Error* Cause() const { return node_->cause.get(); }

  // True when `target` (compared by identity) is this error or any error it
  // wraps. Sentinels are declared once as `inline const Error`.
  bool Is(const Error& target) const;

  // The first payload of type T found in the chain, or nullptr.
  template <class T>
  const T* As() const {
    for (const Error* e = this; e != nullptr; e = e->Cause()) {
      if (const T* p = std::any_cast<T>(&e->node_->payload)) return p;
    }
    return nullptr;
  }

  // An error whose whole text is `text` and which wraps `cause`
  // (fmt.Errorf with a %w somewhere in the format).
  static Error Wrapping(std::string text, Error cause);
  // An error with a typed payload; `cause` may be absent.
  template <class T>
  static Error WithPayload(std::string text, T payload) {
    Error e(std::move(text));
    e.node_->payload = std::move(payload);
    return e;
  }

  // A wrapping error that also carries a typed payload.
  template <class T>
  static Error WithPayload(std::string text, T payload, Error cause) {
    Error e = Wrapping(std::move(text), std::move(cause));
    e.node_->payload = std::move(payload);
    return e;
  }

  friend bool operator==(const Error& a, const Error& b) { return a.node_ == b.node_; }

 private:
  struct Node {
    std::string text;
    std::shared_ptr<const Error> cause;
    std::any payload;
  };
  std::shared_ptr<Node> node_;
};

// "prefix: <cause text>", wrapping cause (fmt.Errorf("prefix: %w", cause)).
Error Wrap(std::string_view prefix, const Error& cause);

template <class T = void>
using Result = std::expected<T, Error>;

// Shorthand for returning an error from a function that returns Result<T>.
inline std::unexpected<Error> Fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> Fail(std::string text) { return std::unexpected<Error>(Error(std::move(text))); }

}  // namespace base
