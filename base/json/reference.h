// Decoding through a tree (the whole text parsed into a Node, then decoded
// from the node's compact text), the reference that Unmarshal's reading
// straight from the text is compared with by the tests and the fuzz target:
// the same decoding of a text rewritten by Parse, so a reader that refuses
// or misreads what the scanner accepts (spacing, escapes, deep nesting)
// shows as a difference. Not for use elsewhere.
#pragma once

#include <string>
#include <string_view>

#include "base/json/json.h"

namespace base::json::reference {

template <class T>
Result<void> TreeUnmarshal(std::string_view text, T& out, DecodeOptions options = {}) {
  auto node = Parse(text);
  if (!node) return Fail(node.error());
  return Decode(*node, out, options);
}

inline std::string Describe(const Result<void>& r) { return r ? "ok" : "error: " + r.error().Text(); }

template <class T>
std::string Written(const T& v) {
  auto out = MarshalChecked(v, false);
  return out ? *out : "marshal error: " + out.error().Text();
}

// Decodes text both ways into copies of start; returns "" when they agree
// on the result and on the value left behind, else what differs (a text
// the reader refuses wrongly shows as a differing result).
template <class T>
std::string Compare(std::string_view text, const T& start, DecodeOptions options = {}) {
  T fast = start;
  T tree = start;
  const std::string got = Describe(Unmarshal(text, fast, options));
  const std::string want = Describe(TreeUnmarshal(text, tree, options));
  std::string diff;
  if (got != want) diff += "result: " + got + " | reference: " + want + "\n";
  if (const std::string a = Written(fast), b = Written(tree); a != b) {
    diff += "value: " + a + " | reference: " + b + "\n";
  }
  return diff;
}

}  // namespace base::json::reference
