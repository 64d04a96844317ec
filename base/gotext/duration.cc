/*
 * Converts nanosecond counts to and from Go's duration text. FormatDuration fills a fixed buffer
 * from its end, because PutFrac and PutInt peel digits off lowest first; each returns the new
 * front position for the next piece. ParseDuration reads number and unit pairs from the left, sums
 * them as an unsigned magnitude and applies the sign last, so that the smallest int64 can be read
 * back.
 */
#include "base/gotext/duration.h"

#include <cstdint>
#include <string>

#include "base/gotext/gotime.h"

namespace base {
namespace {

// Writes v's decimal digits in front of position w of buf.
size_t PutInt(char* buf, size_t w, uint64_t v) {
  // The loop below writes nothing for zero, yet "1h0m0s" needs its zeros.
  if (v == 0) {
    buf[--w] = '0';
    return w;
  }
  while (v > 0) {
    buf[--w] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return w;
}

// Writes the fraction v / 10^prec without trailing zeros (and without the
// point when it is zero) in front of w; leaves the integer part in v.
size_t PutFrac(char* buf, size_t w, uint64_t& v, int prec) {
  bool print = false;
  for (int i = 0; i < prec; ++i) {
    const uint64_t digit = v % 10;
    // Turns on at the first non-zero digit from the right, so trailing zeros vanish and inner ones
    // stay: 5001000000 with prec 9 writes ".001" and leaves 5 in v.
    print = print || digit != 0;
    if (print) buf[--w] = static_cast<char>('0' + digit);
    v /= 10;
  }
  if (print) buf[--w] = '.';
  return w;
}

constexpr uint64_t kSecond = 1'000'000'000;
// The magnitude of the smallest int64, one more than the largest; the positive case is narrowed at
// the end of ParseDuration.
constexpr uint64_t kMaxMagnitude = uint64_t{1} << 63;

uint64_t UnitNanos(std::string_view u) {
  if (u == "ns") return 1;
  // Both code points for the micro prefix are read, U+00B5 and the Greek letter U+03BC;
  // FormatDuration writes the first.
  if (u == "us" || u == "\u00B5s" || u == "\u03BCs") return 1'000;
  if (u == "ms") return 1'000'000;
  if (u == "s") return kSecond;
  if (u == "m") return 60 * kSecond;
  if (u == "h") return 3600 * kSecond;
  // Zero marks an unknown unit; the caller must test for it before dividing by the unit.
  return 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

Error Invalid(std::string_view orig) { return Error("time: invalid duration " + TimeQuote(orig)); }

}  // namespace

std::string FormatDuration(Duration d) {
  // The longest text, "-2562047h47m16.854775808s", takes 25 bytes.
  char buf[32];
  size_t w = sizeof buf;
  const int64_t n = d.count();
  const bool neg = n < 0;
  uint64_t u = static_cast<uint64_t>(n);
  // Negated as unsigned, since the smallest int64 has no positive counterpart.
  if (neg) u = 0 - u;
  if (u < kSecond) {
    // Below a second the unit shrinks instead: "1.2ms", "800ns".
    int prec = 0;
    buf[--w] = 's';
    if (u == 0) {
      buf[--w] = '0';
      return std::string(buf + w, sizeof buf - w);
    } else if (u < 1'000) {
      buf[--w] = 'n';
    } else if (u < 1'000'000) {
      prec = 3;
      buf[--w] = '\xB5';  // U+00B5 MICRO SIGN
      buf[--w] = '\xC2';
    } else {
      prec = 6;
      buf[--w] = 'm';
    }
    w = PutFrac(buf, w, u, prec);
    w = PutInt(buf, w, u);
  } else {
    buf[--w] = 's';
    // Leaves whole seconds in u: 90 s then gives 30 here and 1 minute below.
    w = PutFrac(buf, w, u, 9);
    w = PutInt(buf, w, u % 60);
    u /= 60;
    if (u > 0) {
      buf[--w] = 'm';
      w = PutInt(buf, w, u % 60);
      u /= 60;
      if (u > 0) {
        buf[--w] = 'h';
        w = PutInt(buf, w, u);
      }
    }
  }
  if (neg) buf[--w] = '-';
  return std::string(buf + w, sizeof buf - w);
}

Result<Duration> ParseDuration(std::string_view s) {
  const std::string_view orig = s;
  uint64_t d = 0;
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  // Only a bare "0", signed or not, may go without a unit.
  if (s == "0") return Duration(0);
  if (s.empty()) return Fail(Invalid(orig));
  while (!s.empty()) {
    if (!(s[0] == '.' || IsDigit(s[0]))) return Fail(Invalid(orig));

    uint64_t v = 0;
    size_t i = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
      // Checked before multiplying, so v * 10 plus a digit still fits in 64 bits.
      if (v > kMaxMagnitude / 10) return Fail(Invalid(orig));
      v = v * 10 + static_cast<uint64_t>(s[i] - '0');
      if (v > kMaxMagnitude) return Fail(Invalid(orig));
    }
    const bool pre = i > 0;
    s.remove_prefix(i);

    // The fraction keeps as many digits as fit and ignores the rest.
    uint64_t f = 0;
    double scale = 1;
    bool post = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      bool overflow = false;
      for (i = 0; i < s.size() && IsDigit(s[i]); ++i) {
        if (overflow) continue;
        if (f > (kMaxMagnitude - 1) / 10) {
          overflow = true;
          continue;
        }
        const uint64_t y = f * 10 + static_cast<uint64_t>(s[i] - '0');
        if (y > kMaxMagnitude) {
          overflow = true;
          continue;
        }
        f = y;
        // Grows only with the digits kept, so f / scale remains the fraction's value after later
        // digits are dropped.
        scale *= 10;
      }
      post = i > 0;
      s.remove_prefix(i);
    }
    if (!pre && !post) return Fail(Invalid(orig));

    // The unit runs to the next digit or point, so a sign inside belongs to it: "1s-1s" has the
    // unit "s-".
    for (i = 0; i < s.size() && s[i] != '.' && !IsDigit(s[i]); ++i) {
    }
    if (i == 0) return Fail(Error("time: missing unit in duration " + TimeQuote(orig)));
    const std::string_view u = s.substr(0, i);
    s.remove_prefix(i);
    const uint64_t unit = UnitNanos(u);
    if (unit == 0) {
      return Fail(Error("time: unknown unit " + TimeQuote(u) + " in duration " + TimeQuote(orig)));
    }
    // Dividing the limit avoids an overflow in the product below.
    if (v > kMaxMagnitude / unit) return Fail(Invalid(orig));
    v *= unit;
    // For "5.6s", f is 6 and scale 10, which adds 600,000,000 ns.
    if (f > 0) {
      // A double keeps fractions of an hour exact to the nanosecond.
      v += static_cast<uint64_t>(static_cast<double>(f) * (static_cast<double>(unit) / scale));
      if (v > kMaxMagnitude) return Fail(Invalid(orig));
    }
    d += v;
    if (d > kMaxMagnitude) return Fail(Invalid(orig));
  }
  // A magnitude of 2^63 is allowed only here, where it becomes the smallest int64.
  if (neg) return Duration(static_cast<int64_t>(0 - d));
  if (d > kMaxMagnitude - 1) return Fail(Invalid(orig));
  return Duration(static_cast<int64_t>(d));
}

}  // namespace base
