/*
 * Reads and writes numbers, booleans, runes and quoted text in the manner of Go's strconv. Parse
 * errors are built by NumErr, which quotes the input through Quote, and Quote walks the text with
 * DecodeRune and asks IsPrint what may stay as it is. ParseInt strips the sign and shares
 * ParseUintAs with ParseUint, while ParseFloat checks the shape of the text before from_chars
 * converts it. FormatFloat reduces the value to its shortest digits and lets FormatE or FormatF
 * lay them out.
 */
#include "base/gotext/strconv.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace base {
namespace {

constexpr char kLowerHex[] = "0123456789abcdef";

// Writes the highest digit first and pads with zeros: 0xA0 with 4 digits starts at shift 12 and
// gives 00a0. Bits above the requested digits are lost, so digits must be enough for v.
void AppendHex(std::string& out, uint32_t v, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kLowerHex[(v >> shift) & 0xF];
}

// raw holds the bytes r was decoded from, so a printable rune is copied without encoding it again.
// The quote and the backslash are handled first because IsPrint accepts both and would let them
// through bare.
void AppendEscapedRune(std::string& out, char32_t r, std::string_view raw) {
  if (r == '"' || r == '\\') {
    out += '\\';
    out += static_cast<char>(r);
    return;
  }
  if (IsPrint(r)) {
    out += raw;
    return;
  }
  switch (r) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    default:
      break;
  }
  if (r < ' ' || r == 0x7F) {
    out += "\\x";
    AppendHex(out, r, 2);
  } else if (r < 0x10000) {
    out += "\\u";
    AppendHex(out, r, 4);
  } else {
    out += "\\U";
    AppendHex(out, r, 8);
  }
}

Error NumErr(std::string_view func, std::string_view num, const Error& kind) {
  std::string text = "strconv.";
  text += func;
  text += ": parsing ";
  text += Quote(num);
  text += ": ";
  text += kind.Text();
  // The payload owns copies of the strings, so the error may outlive the views passed in. Its last
  // field separates range errors from the others without a look at the text.
  return Error::WithPayload(std::move(text), NumError{std::string(func), std::string(num), kind == kErrRange});
}

Error ArgErr(std::string_view func, std::string_view num, std::string what, int value) {
  return NumErr(func, num, Error(what + " " + std::to_string(value)));
}

// Setting bit 0x20 maps A-Z to a-z but alters other characters too ('[' becomes '{'), so the
// result is only good for comparing with letters.
char Lower(char c) { return static_cast<char>(c | 0x20); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool EqualFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = Lower(x);
    if (y >= 'A' && y <= 'Z') y = Lower(y);
    if (x != y) return false;
  }
  return true;
}

// Underscores may only separate digits (or follow a base prefix), as in Go
// number literals.
bool UnderscoreOK(std::string_view s) {
  // saw holds the kind of the last character: ^ for the start, 0 for a digit or base prefix, _ for
  // an underscore, ! for the rest. 1_000 passes, _1 and 1__0 fail at an underscore with no digit
  // just before it, and 1_ fails at the final return.
  char saw = '^';
  size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' && (Lower(s[1]) == 'b' || Lower(s[1]) == 'o' || Lower(s[1]) == 'x')) {
    i = 2;
    // The prefix counts as a digit, which allows 0x_1F.
    saw = '0';
    hex = Lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    if (IsDigit(s[i]) || (hex && Lower(s[i]) >= 'a' && Lower(s[i]) <= 'f')) {
      saw = '0';
      continue;
    }
    if (s[i] == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

// ParseUint's work; errors name `func` and the input `report` (ParseInt
// reports its input with the sign that it strips before coming here).
Result<uint64_t> ParseUintAs(std::string_view func, std::string_view report, std::string_view s, int base,
                             int bit_size) {
  // Must come before s[0] is read below. ParseInt also ends here when its input is a lone sign.
  if (s.empty()) return Fail(NumErr(func, report, kErrSyntax));
  const bool base0 = base == 0;
  const std::string_view s0 = s;
  if (base == 0) {
    base = 10;
    if (s[0] == '0') {
      // At least one character must follow the prefix. A bare 0x therefore goes to the octal
      // branch, where x is a syntax error.
      if (s.size() >= 3 && Lower(s[1]) == 'b') {
        base = 2;
        s.remove_prefix(2);
      } else if (s.size() >= 3 && Lower(s[1]) == 'o') {
        base = 8;
        s.remove_prefix(2);
      } else if (s.size() >= 3 && Lower(s[1]) == 'x') {
        base = 16;
        s.remove_prefix(2);
      } else {
        base = 8;
        // A lone 0 leaves s empty, so the loop is skipped and the result is 0. 017 gives 15, and
        // 08 fails because 8 is not an octal digit.
        s.remove_prefix(1);
      }
    }
  } else if (base < 2 || base > 36) {
    return Fail(ArgErr(func, report, "invalid base", base));
  }
  if (bit_size == 0) {
    bit_size = 64;
  } else if (bit_size < 0 || bit_size > 64) {
    return Fail(ArgErr(func, report, "invalid bit size", bit_size));
  }
  // A shift by 64 would be undefined, so the full width has its own case. Bit size 8 gives 255.
  const uint64_t max_val = bit_size == 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t{1} << bit_size) - 1;
  // The smallest n for which n * base no longer fits in 64 bits. For base 10 it is
  // 1844674407370955162, as ten times that is 5 above the maximum.
  const uint64_t cutoff = std::numeric_limits<uint64_t>::max() / static_cast<uint64_t>(base) + 1;
  bool underscores = false;
  uint64_t n = 0;
  for (char c : s) {
    unsigned d;
    if (c == '_' && base0) {
      underscores = true;
      continue;
    } else if (IsDigit(c)) {
      d = static_cast<unsigned>(c - '0');
    } else if (Lower(c) >= 'a' && Lower(c) <= 'z') {
      d = static_cast<unsigned>(Lower(c) - 'a' + 10);
    } else {
      return Fail(NumErr(func, report, kErrSyntax));
    }
    if (d >= static_cast<unsigned>(base)) return Fail(NumErr(func, report, kErrSyntax));
    if (n >= cutoff) return Fail(NumErr(func, report, kErrRange));
    n *= static_cast<uint64_t>(base);
    const uint64_t n1 = n + d;
    // n1 < n catches a sum that wrapped around, n1 > max_val a narrower size: 256 with bit size 8
    // has n = 250 and d = 6. The scan stops here, so 300x with that size is a range error, not a
    // syntax error.
    if (n1 < n || n1 > max_val) return Fail(NumErr(func, report, kErrRange));
    n = n1;
  }
  // Checked on s0, since the base prefix has already been cut from s.
  if (underscores && !UnderscoreOK(s0)) return Fail(NumErr(func, report, kErrSyntax));
  return n;
}

// The infinities (signed or not) and NaN (unsigned), in any case.
bool ParseSpecial(std::string_view s, double& out) {
  bool neg = false;
  std::string_view rest = s;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    neg = rest[0] == '-';
    rest.remove_prefix(1);
  }
  if (EqualFoldASCII(rest, "inf") || EqualFoldASCII(rest, "infinity")) {
    out = neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  // The sizes differ once a sign was removed, so +nan is refused here and then fails in ParseFloat
  // for want of digits.
  if (rest.size() == s.size() && EqualFoldASCII(rest, "nan")) {
    out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  return false;
}

// The shortest digits of |f| (no leading or trailing zeros) and the
// position of the decimal point relative to them, as Go's decimal form.
struct Digits {
  std::string d;
  // May be negative or larger than the number of digits: 0.00123 is 123 with dp -2, and 100 is 1
  // with dp 3.
  int dp = 0;
};

Digits ShortestDigits(double f) {
  Digits out;
  // Zero has no digits and dp 0, and both layout functions print that as 0.
  if (f == 0) return out;
  char buf[64];
  // Without a precision, to_chars writes the fewest digits that read back as the same double, such
  // as 1.2345e+03 for 1234.5. The sign is dropped because FormatFloat writes it.
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(f), std::chars_format::scientific);
  std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
  const size_t e = text.find('e');
  for (char c : text.substr(0, e)) {
    if (c != '.') out.d += c;
  }
  int exp = 0;
  // For integers from_chars accepts a minus but no plus, so a plus is stepped over.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exp);
  while (out.d.size() > 1 && out.d.back() == '0') out.d.pop_back();
  // dp counts from before the first digit, the exponent from after it: 1.2345e+03 becomes 12345
  // with dp 4.
  out.dp = exp + 1;
  return out;
}

// prec is the number of digits after the point, filled up with zeros if d is shorter.
void FormatE(std::string& out, const Digits& digs, int prec, char e) {
  const int nd = static_cast<int>(digs.d.size());
  out += nd != 0 ? digs.d[0] : '0';
  if (prec > 0) {
    out += '.';
    int i = 1;
    const int m = std::min(nd, prec + 1);
    if (i < m) {
      out.append(digs.d, 1, static_cast<size_t>(m - 1));
      i = m;
    }
    for (; i <= prec; ++i) out += '0';
  }
  out += e;
  int exp = nd == 0 ? 0 : digs.dp - 1;
  out += exp < 0 ? '-' : '+';
  if (exp < 0) exp = -exp;
  // The exponent has at least two digits, as in 1e+06.
  if (exp < 10) out += '0';
  out += std::to_string(exp);
}

void FormatF(std::string& out, const Digits& digs, int prec) {
  const int nd = static_cast<int>(digs.d.size());
  if (digs.dp > 0) {
    const int m = std::min(nd, digs.dp);
    out.append(digs.d, 0, static_cast<size_t>(m));
    out.append(static_cast<size_t>(digs.dp - m), '0');
  } else {
    out += '0';
  }
  if (prec > 0) {
    out += '.';
    for (int i = 1; i <= prec; ++i) {
      // j is negative for the zeros between the point and the first digit: 123 with dp -2 and prec
      // 5 runs j from -2 to 2 and gives 0.00123.
      const int j = digs.dp + i - 1;
      out += (j >= 0 && j < nd) ? digs.d[static_cast<size_t>(j)] : '0';
    }
  }
}

}  // namespace

// U+00C4 becomes C3 84: the top bits go into the lead byte and six bits into each byte after it.
// Surrogates and values above U+10FFFF are not checked, so the caller must not pass them.
void AppendRune(std::string& out, char32_t r) {
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

DecodedRune DecodeRune(std::string_view s) {
  DecodedRune out;
  if (s.empty()) return out;
  const auto b0 = static_cast<unsigned char>(s[0]);
  // From here on a failure returns size 1 and not valid, so that callers skip one byte and try
  // again at the next.
  out.size = 1;
  if (b0 < 0x80) return {b0, 1, true};
  size_t n;
  char32_t r, min;
  // C0 and C1 could only start overlong forms, and F5 and up would exceed U+10FFFF, so neither is
  // a lead byte here.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, r = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, r = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, r = b0 & 0x07, min = 0x10000;
  } else {
    return out;
  }
  if (s.size() < n) return out;
  for (size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return out;
    r = (r << 6) | (b & 0x3F);
  }
  // min rejects overlong forms: E0 80 80 decodes to 0, below the 0x800 that three bytes require.
  if (r < min || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return out;
  return {r, n, true};
}

// Unlike Quote, this adds no quotes around the text and copies quotes and backslashes unchanged.
std::string EscapeControl(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size());
  auto hex = [&](unsigned v) {
    out += "\\x";
    out += kHex[(v >> 4) & 0xF];
    out += kHex[v & 0xF];
  };
  while (!s.empty()) {
    const DecodedRune d = DecodeRune(s);
    if (!d.valid) {
      hex(static_cast<unsigned char>(s[0]));
    } else if (d.rune == '\n') {
      out += "\\n";
    } else if (d.rune == '\t') {
      out += "\\t";
    } else if (d.rune < 0x20 || (d.rune >= 0x7F && d.rune <= 0x9F)) {
      // Writes the code point, not its bytes: U+0085, stored as C2 85, comes out as a single \x85.
      hex(static_cast<unsigned>(d.rune));
    } else {
      out.append(s.substr(0, d.size));
    }
    s.remove_prefix(d.size);
  }
  return out;
}

// Works by exclusion: a rune that no test below rejects counts as printable.
bool IsPrint(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  if (r < 0xA1) return false;  // C1 controls and the no-break space
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return false;
  // Noncharacters: the last two code points of each plane, found by the mask, and the block U+FDD0
  // to U+FDEF.
  if ((r & 0xFFFE) == 0xFFFE || (r >= 0xFDD0 && r <= 0xFDEF)) return false;
  if (r >= 0xE000 && r <= 0xF8FF) return false;
  if (r >= 0x40000 && r <= 0xDFFFF) return false;
  if (r >= 0xE0000) return r >= 0xE0100 && r <= 0xE01EF;  // only variation selectors
  struct Range {
    char32_t lo, hi;
  };
  // Spaces other than U+0020, format characters and the two separators.
  static constexpr Range kNotPrint[] = {
      {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
      {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},
      {0x2028, 0x202F},   {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},   {0xFEFF, 0xFEFF},
      {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
      {0x1D173, 0x1D17A},
  };
  for (const Range& range : kNotPrint) {
    if (r >= range.lo && r <= range.hi) return false;
  }
  return true;
}

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  while (!s.empty()) {
    const DecodedRune d = DecodeRune(s);
    if (!d.valid) {
      out += "\\x";
      AppendHex(out, static_cast<unsigned char>(s[0]), 2);
    } else {
      AppendEscapedRune(out, d.rune, s.substr(0, d.size));
    }
    // The size is at least 1 for text that is not empty, so the loop ends.
    s.remove_prefix(d.size);
  }
  out += '"';
  return out;
}

Result<uint64_t> ParseUint(std::string_view s, int base, int bit_size) {
  return ParseUintAs("ParseUint", s, s, base, bit_size);
}

Result<int64_t> ParseInt(std::string_view s, int base, int bit_size) {
  constexpr std::string_view kFunc = "ParseInt";
  if (s.empty()) return Fail(NumErr(kFunc, s, kErrSyntax));
  const std::string_view s0 = s;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  auto un = ParseUintAs(kFunc, s0, s, base, bit_size);
  // This return must precede the shift below, as it also turns away bit sizes outside 0 to 64.
  if (!un) return Fail(un.error());
  if (bit_size == 0) bit_size = 64;
  const uint64_t cutoff = uint64_t{1} << (bit_size - 1);
  if (!neg && *un >= cutoff) return Fail(NumErr(kFunc, s0, kErrRange));
  // The negative side reaches one further: with 8 bits the cutoff is 128, so -128 passes while 128
  // is a range error.
  if (neg && *un > cutoff) return Fail(NumErr(kFunc, s0, kErrRange));
  // Negating while unsigned avoids signed overflow for the lowest value, whose magnitude of 2^63
  // does not fit in int64_t.
  if (neg) return static_cast<int64_t>(0 - *un);
  return static_cast<int64_t>(*un);
}

Result<bool> ParseBool(std::string_view s) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") return false;
  return Fail(NumErr("ParseBool", s, kErrSyntax));
}

Result<double> ParseFloat(std::string_view s) {
  constexpr std::string_view kFunc = "ParseFloat";
  double special;
  if (ParseSpecial(s, special)) return special;

  std::string_view body = s;
  bool neg = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    neg = body[0] == '-';
    body.remove_prefix(1);
  }
  const bool hex = body.size() >= 2 && body[0] == '0' && Lower(body[1]) == 'x';
  // from_chars takes hexadecimal digits without the 0x, so clean never holds it.
  if (hex) body.remove_prefix(2);

  // Check the shape ourselves: from_chars is laxer about some forms (and
  // knows no underscores), stricter about others.
  std::string clean;
  bool digits = false, underscores = false, dot = false;
  size_t i = 0;
  for (; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '_') {
      underscores = true;
      continue;
    }
    if (c == '.') {
      if (dot) return Fail(NumErr(kFunc, s, kErrSyntax));
      dot = true;
    } else if (IsDigit(c) || (hex && Lower(c) >= 'a' && Lower(c) <= 'f')) {
      digits = true;
    } else {
      break;
    }
    clean += c;
  }
  // Refuses an empty text, a lone sign or point, and a bare 0x.
  if (!digits) return Fail(NumErr(kFunc, s, kErrSyntax));
  // e is a digit in hexadecimal, so the exponent there starts with p: 0x1.8p1 is 1.5 * 2 = 3.
  const char exp_char = hex ? 'p' : 'e';
  if (i < body.size() && Lower(body[i]) == exp_char) {
    clean += 'e' == exp_char ? 'e' : 'p';
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) clean += body[i++];
    bool exp_digits = false;
    for (; i < body.size(); ++i) {
      if (body[i] == '_') {
        underscores = true;
        continue;
      }
      if (!IsDigit(body[i])) break;
      exp_digits = true;
      clean += body[i];
    }
    if (!exp_digits) return Fail(NumErr(kFunc, s, kErrSyntax));
  } else if (hex) {
    return Fail(NumErr(kFunc, s, kErrSyntax));  // a hexadecimal mantissa needs a p exponent
  }
  if (i != body.size()) return Fail(NumErr(kFunc, s, kErrSyntax));
  // Takes all of s, because the sign, prefix, point and exponent letter decide where an underscore
  // may stand: 1_.5 fails.
  if (underscores && !UnderscoreOK(s)) return Fail(NumErr(kFunc, s, kErrSyntax));

  double v = 0;
  const auto fmt = hex ? std::chars_format::hex : std::chars_format::general;
  const auto res = std::from_chars(clean.data(), clean.data() + clean.size(), v, fmt);
  if (res.ec == std::errc::result_out_of_range) {
    // from_chars reports underflow and overflow alike; only overflow is an
    // error, and strtod tells them apart by the size of its result.
    const bool overflow = std::fabs(std::strtod((hex ? "0x" + clean : clean).c_str(), nullptr)) > 1;
    // 1e-400 gives zero with its sign kept, while 1e400 goes on to the range error.
    if (!overflow) return neg ? -0.0 : 0.0;
    return Fail(NumErr(kFunc, s, kErrRange));
  }
  if (res.ec != std::errc() || res.ptr != clean.data() + clean.size()) {
    return Fail(NumErr(kFunc, s, kErrSyntax));
  }
  return neg ? -v : v;
}

std::string FormatFloat(double f, char fmt) {
  if (std::isnan(f)) return "NaN";
  if (std::isinf(f)) return f > 0 ? "+Inf" : "-Inf";
  std::string out;
  // signbit also sees negative zero, which prints as -0.
  if (std::signbit(f)) out += '-';
  const Digits digs = ShortestDigits(f);
  const int nd = static_cast<int>(digs.d.size());
  switch (fmt) {
    case 'e':
    case 'E':
      // Zero has no digits, so nd - 1 would be -1 without the max.
      FormatE(out, digs, std::max(nd - 1, 0), fmt);
      break;
    case 'g':
    case 'G': {
      // Shortest %g decides on the exponent form as if the precision were 6.
      const int exp = digs.dp - 1;
      // 100000 has exp 5 and prints in full, while 1000000 has exp 6 and prints as 1e+06. Zero has
      // exp -1 and so takes the plain form.
      if (exp < -4 || exp >= 6) {
        FormatE(out, digs, nd - 1, fmt == 'g' ? 'e' : 'E');
      } else {
        FormatF(out, digs, std::max(nd - digs.dp, 0));
      }
      break;
    }
    default:
      // Digits right of the point: 12345 with dp 4 needs 1, while 1 with dp 3 would give -2 and is
      // raised to 0.
      FormatF(out, digs, std::max(nd - digs.dp, 0));
      break;
  }
  return out;
}

}  // namespace base
