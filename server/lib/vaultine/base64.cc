/*
 * Converts bytes to padded Base64 text and back. Decoding goes quantum by quantum: DecodeBase64
 * keeps calling DecodeQuantum with a shared cursor, and a call appends up to three bytes, reports
 * the end of the input or fails with an offset. Symbols are looked up in a table that is built at
 * compile time by inverting the encoder's alphabet, so the two directions cannot drift apart.
 */
#include "server/lib/vaultine/base64.h"

#include <array>
#include <cstdint>

namespace server::lib::vaultine {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kInvalid = 0xff;
constexpr char kPad = '=';

// Symbols map to 0 through 63 and all other bytes to kInvalid. That includes '=' and line breaks,
// which DecodeQuantum therefore has to sort out after the lookup.
constexpr std::array<uint8_t, 256> MakeDecodeMap() {
  std::array<uint8_t, 256> m{};
  m.fill(kInvalid);
  for (size_t i = 0; i < kAlphabet.size(); ++i) m[static_cast<uint8_t>(kAlphabet[i])] = i;
  return m;
}
constexpr std::array<uint8_t, 256> kDecodeMap = MakeDecodeMap();

base::Error Corrupt(size_t offset) {
  return base::Error("illegal base64 data at input byte " + std::to_string(offset));
}

bool IsNewline(char c) { return c == '\n' || c == '\r'; }

size_t SkipNewlines(std::string_view s, size_t i) {
  while (i < s.size() && IsNewline(s[i])) ++i;
  return i;
}

// Decodes one quantum of up to four symbols starting at *si, appending its
// bytes to out. Returns false with *err set on corrupt input. *done is set
// when the input is used up or padding ended it.
bool DecodeQuantum(std::string_view src, size_t* si, std::string* out, bool* done, base::Error* err) {
  // Zero-filled, so symbols replaced by padding add no bits to the value assembled below.
  std::array<uint8_t, 4> dbuf{};
  size_t dlen = 4;
  for (size_t j = 0; j < dbuf.size();) {
    if (*si == src.size()) {
      // Running out before the first symbol is the clean end, also after trailing line breaks:
      // "AAAA\n" ends here on the second call.
      if (j == 0) {
        *done = true;
        return true;
      }
      // Padding is mandatory, so an unfinished quantum is corrupt. The
      // offset counts back over symbols only, as Go's decoder counts it.
      *err = Corrupt(*si - j);
      return false;
    }
    const char in = src[*si];
    ++*si;
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    const uint8_t out_sym = kDecodeMap[static_cast<uint8_t>(in)];
    if (out_sym != kInvalid) {
      dbuf[j++] = out_sym;
      continue;
    }
    if (IsNewline(in)) continue;
    if (in != kPad) {
      *err = Corrupt(*si - 1);
      return false;
    }
    // Padding: only after two or three symbols.
    if (j < 2) {
      *err = Corrupt(*si - 1);
      return false;
    }
    // Two symbols need a second '=', possibly after line breaks. "AA=A" fails at 2, the offset of
    // the first '='.
    if (j == 2) {
      *si = SkipNewlines(src, *si);
      if (*si == src.size()) {
        *err = Corrupt(src.size());
        return false;
      }
      if (src[*si] != kPad) {
        *err = Corrupt(*si - 1);
        return false;
      }
      ++*si;
    }
    *si = SkipNewlines(src, *si);
    // Nothing but line breaks may follow padding: "AAA=AAAA" fails at 4.
    if (*si < src.size()) {
      *err = Corrupt(*si);
      return false;
    }
    dlen = j;
    *done = true;
    break;
  }
  // Four 6-bit symbols make 24 bits. For "Zg==" the symbols are 25 and 32, the top byte is 0x66
  // ('f'), and dlen 2 keeps just that one byte.
  const uint32_t val = uint32_t{dbuf[0]} << 18 | uint32_t{dbuf[1]} << 12 | uint32_t{dbuf[2]} << 6 | uint32_t{dbuf[3]};
  const char bytes[3] = {static_cast<char>(val >> 16), static_cast<char>(val >> 8), static_cast<char>(val)};
  out->append(bytes, dlen - 1);
  return true;
}

}  // namespace

std::string EncodeBase64(std::string_view data) {
  std::string out;
  // Rounds up to whole quanta: 4 bytes reserve (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    const uint32_t v = uint32_t{static_cast<uint8_t>(data[i])} << 16 |
                       uint32_t{static_cast<uint8_t>(data[i + 1])} << 8 | uint32_t{static_cast<uint8_t>(data[i + 2])};
    out += kAlphabet[v >> 18 & 0x3f];
    out += kAlphabet[v >> 12 & 0x3f];
    out += kAlphabet[v >> 6 & 0x3f];
    out += kAlphabet[v & 0x3f];
  }
  const size_t rest = data.size() - i;
  if (rest > 0) {
    // One leftover byte gives two symbols and "==", two give three symbols and "=".
    uint32_t v = uint32_t{static_cast<uint8_t>(data[i])} << 16;
    if (rest == 2) v |= uint32_t{static_cast<uint8_t>(data[i + 1])} << 8;
    out += kAlphabet[v >> 18 & 0x3f];
    out += kAlphabet[v >> 12 & 0x3f];
    out += rest == 2 ? kAlphabet[v >> 6 & 0x3f] : kPad;
    out += kPad;
  }
  return out;
}

base::Result<std::string> DecodeBase64(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  size_t si = 0;
  bool done = false;
  base::Error err("");
  while (!done && si <= text.size()) {
    if (!DecodeQuantum(text, &si, &out, &done, &err)) return base::Fail(err);
  }
  return out;
}

}  // namespace server::lib::vaultine
