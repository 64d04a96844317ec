// Arbitrary bytes through the reader, the typed decoder and the writer: no
// crash, and what one part accepts the others must agree with. The scanner
// and Unmarshal's one-pass reader accept what nlohmann's parser accepts
// (bar what Go takes and nlohmann refuses: invalid UTF-8, surrogate
// escapes and numbers past double); reading the text decodes every type as
// reading Parse's rewrite of it does (the same acceptance, error text and
// decoded value); what is read writes back as JSON that reads and writes
// the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/json/differential.h"
#include "base/json/json.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

// Whether text holds what Go's scanner takes and an RFC 8259 parser may
// refuse: bytes that are not well-formed UTF-8 (overlong forms, surrogates
// and code points past U+10FFFF included), or a \u escape of a surrogate.
bool GoOnly(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\' && i + 2 < text.size() && text[i + 1] == 'u' && (text[i + 2] == 'd' || text[i + 2] == 'D')) {
      return true;
    }
    if (c < 0x80) {
      i += c == '\\' ? 2 : 1;
      continue;
    }
    size_t n = 0;
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return true;
    }
    if (i + n >= text.size()) return true;
    for (size_t k = 1; k <= n; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return true;
    }
    i += n + 1;
  }
  return false;
}

// Whether nlohmann's parser accepts text; overflow tells a refusal of a
// number past double (which Go's scanner accepts) from the other errors.
bool Accepts(std::string_view text, bool& overflow) {
  overflow = false;
  try {
    (void)nlohmann::json::parse(text.begin(), text.end());
    return true;
  } catch (const nlohmann::json::out_of_range& e) {
    overflow = e.id == 406;
  } catch (const nlohmann::json::exception&) {
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto node = base::json::Parse(text);
  auto checked = base::json::Check(text);
  Require(node.has_value() == checked.has_value());
  Require(base::json::Indent(text, "", "  ").has_value() == checked.has_value());
  // nlohmann's parser passes over a byte order mark and ends the input at a
  // NUL byte; Go refuses both. Nesting past the scanner's limit takes more
  // bytes than the fuzzer gives.
  if (text.find('\0') != std::string_view::npos) {
    Require(!checked.has_value());
  } else if (!text.starts_with("\xEF\xBB\xBF")) {
    bool overflow = false;
    const bool accepted = Accepts(text, overflow);
    Require(accepted ? checked.has_value() : !checked.has_value() || overflow || GoOnly(text));
  }

  if (const std::string diff = base::json::differential::CompareAll(text); !diff.empty()) {
    std::fprintf(stderr, "one-pass reader and tree decoding disagree on %zu bytes:\n%s", size, diff.c_str());
    std::abort();
  }

  base::json::Any any;
  const auto read = base::json::Unmarshal(text, any);
  // The reader reads whatever the scanner accepts; what it refuses of that
  // is a number past float64.
  Require(checked.has_value() || !read.has_value());
  Require(read.has_value() || !checked.has_value() ||
          read.error().Text().starts_with("json: cannot unmarshal number "));
  if (read) {
    // Whatever was read writes back as valid JSON that reads the same.
    auto again = base::json::MarshalChecked(any, false);
    Require(again.has_value() && base::json::Check(*again).has_value());
    base::json::Any back;
    Require(base::json::Unmarshal(*again, back).has_value());
    Require(base::json::Marshal(back, false) == *again);
  }
  return 0;
}
