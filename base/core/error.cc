/*
 * Builds errors as shared nodes: a wrapper keeps its cause in its own node, and copies of an error
 * share one node.
 */
#include "base/core/error.h"

namespace base {

Error::Error(std::string text) : node_(std::make_shared<Node>()) { node_->text = std::move(text); }

bool Error::Is(const Error& target) const {
  for (const Error* e = this; e != nullptr; e = e->Cause()) {
    // Pointers are compared, so a copy of a sentinel still matches but an equal text does not.
    if (e->node_ == target.node_) return true;
  }
  return false;
}

Error Error::Wrapping(std::string text, Error cause) {
  Error e(std::move(text));
  e.node_->cause = std::make_shared<const Error>(std::move(cause));
  return e;
}

Error Wrap(std::string_view prefix, const Error& cause) {
  std::string text(prefix);
  text += ": ";
  text += cause.Text();
  return Error::Wrapping(std::move(text), cause);
}

}  // namespace base
