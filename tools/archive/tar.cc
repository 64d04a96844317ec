#include "tools/archive/tar.h"

#include <algorithm>
#include <cstring>

namespace tools::archive {
namespace {

// Field offsets and sizes of the ustar header block.
struct Field {
  size_t offset, size;
};
constexpr Field kName{0, 100}, kMode{100, 8}, kUid{108, 8}, kGid{116, 8}, kSize{124, 12}, kMtime{136, 12},
    kChksum{148, 8}, kTypeflag{156, 1}, kMagic{257, 6}, kVersion{263, 2}, kUname{265, 32}, kGname{297, 32},
    kDevmajor{329, 8}, kDevminor{337, 8}, kPrefix{345, 155};

constexpr char kZeros[2 * kBlockSize] = {};

bool IsASCII(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string ToASCII(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (static_cast<unsigned char>(c) < 0x80) out += c;
  }
  return out;
}

// Octal with leading zeros and a NUL in the last byte.
bool FitsInOctal(size_t width, int64_t x) { return x >= 0 && x < (int64_t{1} << (3 * (width - 1))); }

// A string copied into its field, NUL-terminated when shorter. A value cut
// at the field's end never ends in '/', which some readers would take for
// a directory.
void PutString(char* block, Field f, std::string_view s) {
  char* b = block + f.offset;
  std::memcpy(b, s.data(), std::min(s.size(), f.size));
  if (s.size() < f.size) b[s.size()] = '\0';
  if (s.size() > f.size && b[f.size - 1] == '/') {
    size_t n = f.size - 1;
    while (n > 0 && s[n - 1] == '/') --n;
    b[n] = '\0';
  }
}

// A number in octal; 0 when it does not fit (a PAX record then holds it).
void PutOctal(char* block, Field f, int64_t x) {
  if (!FitsInOctal(f.size, x)) x = 0;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + (x & 7)));
    x >>= 3;
  } while (x > 0);
  if (digits.size() + 1 < f.size) digits.insert(0, f.size - 1 - digits.size(), '0');
  PutString(block, f, digits);
}

// Magic "ustar\0", version "00", and the checksum: the sum of the block's
// bytes with the checksum field counted as spaces, six octal digits, NUL,
// space.
void Seal(char* block) {
  std::memcpy(block + kMagic.offset, "ustar\0", kMagic.size);
  std::memcpy(block + kVersion.offset, "00", kVersion.size);
  std::memset(block + kChksum.offset, ' ', kChksum.size);
  unsigned sum = 0;
  for (size_t i = 0; i < kBlockSize; ++i) sum += static_cast<unsigned char>(block[i]);
  PutOctal(block, Field{kChksum.offset, 7}, sum);
  block[kChksum.offset + 7] = ' ';
}

// The prefix and name a long ASCII path splits into at a slash, when both
// parts fit.
bool SplitUSTARPath(std::string_view name, std::string_view& prefix, std::string_view& suffix) {
  size_t length = name.size();
  if (length <= kName.size || !IsASCII(name)) return false;
  if (length > kPrefix.size + 1) {
    length = kPrefix.size + 1;
  } else if (name[length - 1] == '/') {
    --length;
  }
  const size_t i = name.substr(0, length).rfind('/');
  if (i == std::string_view::npos || i == 0) return false;
  const size_t nlen = name.size() - i - 1;
  if (nlen > kName.size || nlen == 0 || i > kPrefix.size) return false;
  prefix = name.substr(0, i);
  suffix = name.substr(i + 1);
  return true;
}

// The block of the fields every header form shares.
void PutCommon(char* block, const Header& h, bool ascii_only) {
  auto str = [&](Field f, std::string_view s) { PutString(block, f, ascii_only ? ToASCII(s) : std::string(s)); };
  block[kTypeflag.offset] = static_cast<char>(h.type);
  str(kName, h.name);
  PutOctal(block, kMode, h.mode);
  PutOctal(block, kUid, h.uid);
  PutOctal(block, kGid, h.gid);
  PutOctal(block, kSize, h.size);
  PutOctal(block, kMtime, h.mtime);
  str(kUname, h.uname);
  str(kGname, h.gname);
  PutOctal(block, kDevmajor, 0);
  PutOctal(block, kDevminor, 0);
}

// The extended header's own name: "PaxHeaders.0" inserted before the last
// element of the entry's name.
std::string PAXHeaderName(std::string_view name) {
  const size_t slash = name.rfind('/');
  std::string dir = slash == std::string_view::npos ? "" : std::string(name.substr(0, slash));
  const std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  std::string out = (dir.empty() ? "" : dir + "/") + "PaxHeaders.0";
  if (!file.empty()) out += "/" + std::string(file);
  out = ToASCII(out);
  if (out.size() > kName.size) out.resize(kName.size);
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace

std::string FormatPAXRecord(std::string_view key, std::string_view value) {
  const std::string body = " " + std::string(key) + "=" + std::string(value) + "\n";
  size_t size = body.size() + std::to_string(body.size()).size();
  // Counting the length's own digits may add one more digit.
  if (std::to_string(size).size() + body.size() != size) size = std::to_string(size).size() + body.size();
  return std::to_string(size) + body;
}

std::map<std::string, std::string> PAXRecords(const Header& h) {
  std::map<std::string, std::string> out;
  std::string_view prefix, suffix;
  bool ustar = true;
  if (!IsASCII(h.name) || h.name.size() > kName.size) {
    out["path"] = h.name;
    ustar = SplitUSTARPath(h.name, prefix, suffix);
  }
  auto text = [&](const char* key, const std::string& s, Field f) {
    if (!IsASCII(s) || s.size() > f.size) {
      out[key] = s;
      ustar = false;
    }
  };
  text("uname", h.uname, kUname);
  text("gname", h.gname, kGname);
  auto number = [&](const char* key, int64_t x, Field f) {
    if (!FitsInOctal(f.size, x)) {
      out[key] = std::to_string(x);
      ustar = false;
    }
  };
  number("uid", h.uid, kUid);
  number("gid", h.gid, kGid);
  number("size", h.size, kSize);
  number("mtime", h.mtime, kMtime);
  if (ustar) out.clear();
  return out;
}

std::string EncodeHeader(const Header& h) {
  const auto records = PAXRecords(h);
  std::string out;
  if (records.empty()) {
    out.assign(kBlockSize, '\0');
    std::string_view prefix, suffix;
    Header main = h;
    if (SplitUSTARPath(h.name, prefix, suffix)) main.name = std::string(suffix);
    PutCommon(out.data(), main, false);
    if (!prefix.empty()) PutString(out.data(), kPrefix, prefix);
    Seal(out.data());
    return out;
  }
  std::string data;
  for (const auto& [k, v] : records) data += FormatPAXRecord(k, v);
  out.assign(kBlockSize, '\0');
  char* x = out.data();
  x[kTypeflag.offset] = 'x';
  PutString(x, kName, PAXHeaderName(h.name));
  PutOctal(x, kMode, 0);
  PutOctal(x, kUid, 0);
  PutOctal(x, kGid, 0);
  PutOctal(x, kSize, static_cast<int64_t>(data.size()));
  PutOctal(x, kMtime, 0);
  Seal(x);
  out += data;
  out.append((kBlockSize - data.size() % kBlockSize) % kBlockSize, '\0');
  const size_t main = out.size();
  out.append(kBlockSize, '\0');
  PutCommon(out.data() + main, h, true);
  Seal(out.data() + main);
  return out;
}

base::Result<void> TarWriter::FinishEntry() {
  if (left_ > 0) return base::Fail("archive/tar: missed writing " + std::to_string(left_) + " bytes");
  if (padding_ > 0) {
    if (auto ok = out_.Write(std::string_view(kZeros, padding_)); !ok) return ok;
    padding_ = 0;
  }
  return {};
}

base::Result<void> TarWriter::WriteHeader(const Header& h) {
  if (auto ok = FinishEntry(); !ok) return ok;
  if (auto ok = out_.Write(EncodeHeader(h)); !ok) return ok;
  left_ = h.type == EntryType::kRegular ? h.size : 0;
  padding_ = static_cast<size_t>((kBlockSize - left_ % kBlockSize) % kBlockSize);
  return {};
}

base::Result<void> TarWriter::Write(std::string_view data) {
  if (static_cast<int64_t>(data.size()) > left_) return base::Fail("archive/tar: write too long");
  left_ -= static_cast<int64_t>(data.size());
  return out_.Write(data);
}

base::Result<void> TarWriter::Close() {
  if (auto ok = FinishEntry(); !ok) return ok;
  return out_.Write(std::string_view(kZeros, sizeof kZeros));
}

}  // namespace tools::archive
