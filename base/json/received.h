// The text of a value as it was received, for the decoders whose errors
// quote it (Go hands an UnmarshalJSON method the value's bytes as they stood
// in the document, inner spacing kept, surrounding white space left out).
#pragma once

#include <string>
#include <string_view>

#include "base/json/json.h"

namespace base::json {

// Reads the next value as a Node and sets text to its bytes as they stand
// in the document. False on bad syntax (the caller returns
// Reader::SyntaxError()).
bool ReadReceived(Reader& r, Node& node, std::string_view& text);

// The compact JSON text of a node: the best that can be quoted when the
// node was not read from a text (decoding from a tree).
std::string NodeText(const Node& n);

// received when it is known (not empty), else NodeText(n).
std::string ReceivedText(const Node& n, std::string_view received);

}  // namespace base::json
