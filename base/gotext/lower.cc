/*
 * Lower-cases UTF-8 text rune by rune: ASCII is changed directly, and other runes are decoded,
 * mapped through a locale created once and encoded again.
 */
#include "base/gotext/lower.h"

#include "base/gotext/strconv.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

namespace base {

namespace {

// A C.UTF-8 character-type locale of our own: the process locale stays "C".
locale_t UnicodeLocale() {
  static locale_t loc = [] {
    // newlocale returns 0 on failure, and ToLower then keeps the case of non-ASCII letters.
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

}  // namespace

std::string ToLower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const locale_t loc = UnicodeLocale();
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (static_cast<uint8_t>(c) < 0x80) {
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      ++i;
      continue;
    }
    const DecodedRune d = DecodeRune(s.substr(i));
    char32_t r = d.rune;
    if (!d.valid) {
      // An invalid byte has size 1, so each one yields its own U+FFFD.
      r = 0xFFFD;
    } else if (loc != static_cast<locale_t>(0)) {
      r = static_cast<char32_t>(towlower_l(static_cast<wint_t>(r), loc));
    }
    AppendRune(out, r);
    i += d.size;
  }
  return out;
}

}  // namespace base
