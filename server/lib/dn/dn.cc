/*
 * Turns the text of a distinguished name into raw attribute values and writes such values back in
 * one canonical spelling. ParseDN makes one left-to-right pass, decoding escapes or a hex-coded
 * BER element as it meets them, and gathers pairs into an RDN until a separator other than +
 * closes it. CanonicalDN works from the parsed bytes alone, so different escapes of the same value
 * come out alike. Malformed text ends the parse with an error, not a partial name.
 */
#include "server/lib/dn/dn.h"

#include <algorithm>

#include "base/gotext/lower.h"

namespace server::lib::dn {

namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Expects a digit that IsHex has accepted; another character would fall through to the last line
// and give a meaningless number.
int HexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Characters that may follow a backslash as themselves. The set is wider than what AppendEscaped
// escapes in a value: = and an inner space or # may be escaped on input without needing it on
// output.
bool IsSpecial(char c) {
  switch (c) {
    case ' ':
    case '"':
    case '#':
    case '+':
    case ',':
    case ';':
    case '<':
    case '=':
    case '>':
    case '\\':
      return true;
    default:
      return false;
  }
}

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// descr (a letter, then letters, digits, hyphens) or a numeric OID.
bool ValidType(std::string_view t) {
  if (t.empty()) return false;
  if (IsAlpha(t[0])) {
    return std::all_of(t.begin(), t.end(), [](char c) { return IsAlpha(c) || IsDigit(c) || c == '-'; });
  }
  // True at the start and after each dot, so 1.2.3 passes while 1..2, .1 and 1. fail.
  bool need_digit = true;
  for (char c : t) {
    if (IsDigit(c)) {
      need_digit = false;
    } else if (c == '.' && !need_digit) {
      need_digit = true;
    } else {
      return false;
    }
  }
  return !need_digit;
}

// The contents of one BER element (tag, length, contents) that spans `ber`
// exactly.
base::Result<std::string> DecodeBER(std::string_view ber) {
  const auto bad = [] { return base::Fail("failed to decode BER encoding"); };
  size_t at = 0;
  if (ber.size() < 2) return bad();
  if ((static_cast<unsigned char>(ber[at++]) & 0x1F) == 0x1F) {  // long tag form
    while (at < ber.size() && (static_cast<unsigned char>(ber[at]) & 0x80)) ++at;
    if (at >= ber.size()) return bad();
    ++at;
  }
  if (at >= ber.size()) return bad();
  const unsigned char first = static_cast<unsigned char>(ber[at++]);
  size_t length = 0;
  // Below 0x80 the byte is the length itself; otherwise its low seven bits count the big-endian
  // length bytes that follow. For 04 02 48 69 the length is 2 and the contents are Hi.
  if (first < 0x80) {
    length = first;
  } else {
    const size_t n = first & 0x7F;
    if (n == 0 || n > 8 || at + n > ber.size()) return bad();  // no indefinite lengths
    for (size_t i = 0; i < n; ++i) length = (length << 8) | static_cast<unsigned char>(ber[at++]);
  }
  // Refuses trailing bytes as well as missing ones. at cannot exceed the size here, so the
  // subtraction does not wrap.
  if (length != ber.size() - at) return bad();
  return std::string(ber.substr(at));
}

// Works on single bytes, so a multi-byte UTF-8 character becomes one hex pair per byte: Ü turns
// into \c3\9c. is_type adds = to the escaped characters, because the first bare = ends a type when
// the text is read.
void AppendEscaped(std::string& out, std::string_view v, bool is_type) {
  static const char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < v.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(v[i]);
    if (c < 0x20 || c > 0x7E) {
      out += '\\';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      continue;
    }
    bool escape = false;
    switch (c) {
      case '"':
      case '+':
      case ',':
      case ';':
      case '<':
      case '>':
      case '\\':
        escape = true;
        break;
      case '=':
        escape = is_type;
        break;
      case '#':
        // A leading # would be read back as the start of a hex-coded value; further in it is plain
        // text.
        escape = i == 0;
        break;
      case ' ':
        // Bare spaces at either end would be trimmed on reading, inner ones are kept.
        escape = i == 0 || i == v.size() - 1;
        break;
      default:
        break;
    }
    if (escape) out += '\\';
    out += static_cast<char>(c);
  }
}

}  // namespace

base::Result<DN> ParseDN(std::string_view text) {
  DN dn;
  size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return dn;
  RelativeDN rdn;
  size_t i = 0;
  const size_t n = text.size();
  for (;;) {
    // Attribute type, up to "=".
    while (i < n && text[i] == ' ') ++i;
    const size_t type_start = i;
    while (i < n && text[i] != '=' && text[i] != ',' && text[i] != ';' && text[i] != '+') ++i;
    if (i >= n || text[i] != '=') return base::Fail("DN ended with incomplete type, value pair");
    std::string_view type = text.substr(type_start, i - type_start);
    while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
    if (!ValidType(type)) return base::Fail("invalid attribute type \"" + std::string(type) + "\"");
    ++i;  // "="
    while (i < n && text[i] == ' ') ++i;
    AttributeTypeAndValue atv{std::string(type), {}};
    if (i < n && text[i] == '#') {
      ++i;
      std::string ber;
      // Takes whole pairs only. A leftover single digit or a non-hex character stays at i and
      // fails the separator check below.
      while (i + 1 < n && IsHex(text[i]) && IsHex(text[i + 1])) {
        ber += static_cast<char>(HexVal(text[i]) * 16 + HexVal(text[i + 1]));
        i += 2;
      }
      while (i < n && text[i] == ' ') ++i;
      if (i < n && text[i] != ',' && text[i] != ';' && text[i] != '+') {
        return base::Fail("invalid hex string in attribute value");
      }
      auto value = DecodeBER(ber);
      if (!value) return base::Fail(value.error());
      atv.Value = *std::move(value);
    } else {
      std::string value;
      size_t keep = 0;  // bytes of value that trailing-space trimming must keep
      while (i < n && text[i] != ',' && text[i] != ';' && text[i] != '+') {
        const char c = text[i];
        if (c == '\\') {
          if (i + 1 < n && IsSpecial(text[i + 1])) {
            value += text[i + 1];
            i += 2;
          } else if (i + 2 < n && IsHex(text[i + 1]) && IsHex(text[i + 2])) {
            value += static_cast<char>(HexVal(text[i + 1]) * 16 + HexVal(text[i + 2]));
            i += 3;
          } else {
            return base::Fail("invalid escape sequence in attribute value");
          }
          // Everything decoded so far is fixed, so a space written as \20 survives the trim while
          // bare spaces after it are dropped.
          keep = value.size();
          continue;
        }
        value += c;
        ++i;
      }
      while (value.size() > keep && value.back() == ' ') value.pop_back();
      atv.Value = std::move(value);
    }
    rdn.Attributes.push_back(std::move(atv));
    if (i >= n) break;
    const char sep = text[i++];
    if (sep != '+') {
      dn.rd_ns.push_back(std::move(rdn));
      // rdn was moved from, so it gets a fresh value before the next pair is added.
      rdn = RelativeDN();
    }
    // A separator promises another pair, so "cn=a," and "cn=a+" fail here.
    if (i >= n || text.find_first_not_of(' ', i) == std::string_view::npos) {
      return base::Fail("DN ended with incomplete type, value pair");
    }
  }
  dn.rd_ns.push_back(std::move(rdn));
  return dn;
}

std::string CanonicalDN(const DN& dn) {
  std::string out;
  for (size_t r = 0; r < dn.rd_ns.size(); ++r) {
    if (r > 0) out += ',';
    std::vector<std::string> pairs;
    for (const AttributeTypeAndValue& atv : dn.rd_ns[r].Attributes) {
      std::string p;
      // Only the type is lower-cased: DC=Example becomes dc=Example, which still differs from
      // dc=example.
      AppendEscaped(p, base::ToLower(atv.Type), true);
      p += '=';
      AppendEscaped(p, atv.Value, false);
      pairs.push_back(std::move(p));
    }
    // Sorting the finished texts makes sn=b+CN=a and cn=a+sn=b equal; the order between RDNs is
    // kept.
    std::sort(pairs.begin(), pairs.end());
    for (size_t i = 0; i < pairs.size(); ++i) {
      if (i > 0) out += '+';
      out += pairs[i];
    }
  }
  return out;
}

}  // namespace server::lib::dn
