/*
 * Pins down the exact bytes of the tar writer: ustar header fields, the prefix split, PAX extended
 * headers and the padding around contents. The header tests encode a Header, cut fields out of the
 * result by offset and recompute the checksum independently of the encoder. The stream test
 * collects the output of a TarWriter in memory and checks its layout, including how it recovers
 * from rejected calls.
 */
#include "tools/archive/tar.h"

#include <gtest/gtest.h>

#include <string>

namespace tools::archive {
namespace {

// The bytes of one field of a header block.
std::string Field(const std::string& block, size_t offset, size_t size) { return block.substr(offset, size); }

// The checksum a reader computes: every byte, the checksum field as spaces.
unsigned Checksum(const std::string& block) {
  unsigned sum = 0;
  // Bytes 148 to 155 count as spaces whatever they hold, so a sealed block gives the same sum as
  // it did before its checksum was stored.
  for (size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(block[i]);
  return sum;
}

void ExpectSealed(const std::string& block) {
  ASSERT_EQ(block.size(), 512u);
  // The literal is split because "\000" would be read as a single octal escape. The explicit
  // length of 8 keeps the embedded NUL.
  EXPECT_EQ(Field(block, 257, 8), std::string("ustar\0"
                                              "00",
                                              8));
  char want[9];
  // Six digits are enough: 512 bytes of 255 add up to 130560, which is 377000 in octal.
  snprintf(want, sizeof want, "%06o", Checksum(block));
  EXPECT_EQ(Field(block, 148, 8), std::string(want) + std::string("\0 ", 2));
}

class StringSink : public Sink {
 public:
  base::Result<void> Write(std::string_view data) override {
    out.append(data);
    return {};
  }
  std::string out;
};

Header Dir(std::string name) {
  return Header{.name = std::move(name),
                .type = EntryType::kDirectory,
                .mode = 0700,
                .uid = 0,
                .gid = 0,
                .size = 0,
                .mtime = 1735787045,
                .uname = "root",
                .gname = "root"};
}

TEST(EncodeHeader, PlainUstarFields) {
  Header h = Dir("kes-trap-20250102030405");
  const std::string b = EncodeHeader(h);
  ExpectSealed(b);
  // The name exactly as given: no trailing slash on a directory.
  EXPECT_EQ(Field(b, 0, 24), std::string("kes-trap-20250102030405\0", 24));
  // An 8-byte number field holds seven octal digits and a NUL, so 0700 is padded to 0000700.
  EXPECT_EQ(Field(b, 100, 8), std::string("0000700\0", 8));
  EXPECT_EQ(Field(b, 108, 16), std::string("0000000\0"
                                           "0000000\0",
                                           16));
  EXPECT_EQ(Field(b, 124, 12), std::string("00000000000\0", 12));
  // 1735787045 in octal is 14735401045, which fills all eleven digits of the field.
  EXPECT_EQ(Field(b, 136, 12), std::string("14735401045\0", 12));
  EXPECT_EQ(b[156], '5');
  // These 100 bytes lie between the type flag and the magic; the encoder leaves them zero.
  EXPECT_EQ(Field(b, 157, 100), std::string(100, '\0'));
  EXPECT_EQ(Field(b, 265, 5), std::string("root\0", 5));
  EXPECT_EQ(Field(b, 297, 5), std::string("root\0", 5));
  EXPECT_EQ(Field(b, 329, 16), std::string("0000000\0"
                                           "0000000\0",
                                           16));
  // Covers the prefix field and the rest of the block up to byte 512, since a short name needs no
  // prefix.
  EXPECT_EQ(Field(b, 345, 167), std::string(167, '\0'));

  // The gid and size are the largest values that fit: 2097151 is seven octal sevens and 8589934591
  // is eleven. One more in either would call for a PAX record.
  Header f{.name = "kes-trap-20250102030405/api/a-json.log",
           .mode = 04640,
           .uid = 1000,
           .gid = 2097151,
           .size = 8589934591,
           .mtime = 0,
           .uname = "u",
           .gname = "g"};
  const std::string r = EncodeHeader(f);
  ExpectSealed(r);
  EXPECT_EQ(r[156], '0');
  EXPECT_EQ(Field(r, 100, 8), std::string("0004640\0", 8));
  EXPECT_EQ(Field(r, 108, 16), std::string("0001750\0"
                                           "7777777\0",
                                           16));
  EXPECT_EQ(Field(r, 124, 12), std::string("77777777777\0", 12));
  EXPECT_EQ(Field(r, 136, 12), std::string("00000000000\0", 12));
}

TEST(EncodeHeader, LongASCIINameSplitsIntoPrefix) {
  // The directory has 84 characters and the file 90, so the path of 175 is too long for the
  // 100-byte name field. Cut at the slash between them, both parts fit.
  const std::string dir = "kes-trap-20250102030405/" + std::string(60, 'c');
  const std::string file = std::string(90, 'f');
  const std::string b = EncodeHeader(Header{.name = dir + "/" + file, .size = 1, .uname = "u", .gname = "g"});
  ExpectSealed(b);
  EXPECT_EQ(Field(b, 0, 91), file + '\0');
  EXPECT_EQ(Field(b, 345, dir.size() + 1), dir + '\0');
}

// The extended header, its records, and the entry's block.
struct PAXBlocks {
  std::string x, records, main;
};
// Reads the size field as octal to find where the records end, then checks that zeros fill the
// rest of their last block. For 33 bytes of records that is one data block, so the whole header
// takes 1536 bytes.
PAXBlocks SplitPAX(const std::string& b) {
  PAXBlocks out;
  out.x = b.substr(0, 512);
  const size_t n = std::stoul(Field(out.x, 124, 11), nullptr, 8);
  out.records = b.substr(512, n);
  const size_t data_blocks = (n + 511) / 512;
  EXPECT_EQ(b.size(), 512 * (2 + data_blocks));
  EXPECT_EQ(b.substr(512 + n, data_blocks * 512 - n), std::string(data_blocks * 512 - n, '\0'));
  out.main = b.substr(512 * (1 + data_blocks));
  return out;
}

TEST(EncodeHeader, PAXWhereUstarCannotHoldIt) {
  struct Case {
    const char* what;
    Header h;
    // The two names are what older readers see: non-ASCII bytes are dropped and the rest is cut at
    // 100 bytes. The records hold the full values, sorted by key, so gname comes before uid.
    std::string x_name, records, main_name;
  } cases[] = {
      {"non-ASCII name", Header{.name = "kes-trap-1/web/caf\xc3\xa9.log", .size = 3, .uname = "u", .gname = "g"},
       "kes-trap-1/web/PaxHeaders.0/caf.log", "33 path=kes-trap-1/web/caf\xc3\xa9.log\n", "kes-trap-1/web/caf.log"},
      {"name too long to split",
       Header{.name = "kes-trap-1/" + std::string(120, 'n'), .size = 3, .uname = "u", .gname = "g"},
       "kes-trap-1/PaxHeaders.0/" + std::string(76, 'n'), "141 path=kes-trap-1/" + std::string(120, 'n') + "\n",
       "kes-trap-1/" + std::string(89, 'n')},
      {"large uid, long group name",
       Header{.name = "kes-trap-1",
              .type = EntryType::kDirectory,
              .uid = 3000000,
              .uname = "u",
              .gname = std::string(40, 'g')},
       "PaxHeaders.0/kes-trap-1", "50 gname=" + std::string(40, 'g') + "\n" + "15 uid=3000000\n", "kes-trap-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PAXBlocks p = SplitPAX(EncodeHeader(c.h));
    ExpectSealed(p.x);
    EXPECT_EQ(p.x[156], 'x');
    // A name shorter than 100 bytes must be followed by a NUL, but one of exactly 100 fills the
    // field and has none. The second case reaches that limit with 24 bytes of path before 76 of
    // the file name.
    EXPECT_EQ(Field(p.x, 0, c.x_name.size() + (c.x_name.size() < 100)),
              c.x_name + (c.x_name.size() < 100 ? std::string(1, '\0') : ""));
    // Mode, uid and gid are zero in the extended header itself, even when the entry's uid is
    // large.
    EXPECT_EQ(Field(p.x, 100, 24), std::string("0000000\0"
                                               "0000000\0"
                                               "0000000\0",
                                               24));
    EXPECT_EQ(Field(p.x, 265, 80), std::string(80, '\0'));  // no owner names, no device numbers
    EXPECT_EQ(p.records, c.records);
    ExpectSealed(p.main);
    EXPECT_EQ(p.main[156], static_cast<char>(c.h.type));
    EXPECT_EQ(Field(p.main, 0, c.main_name.size()), c.main_name);
    // With PAX records the entry's own block never uses the prefix split.
    EXPECT_EQ(Field(p.main, 345, 155), std::string(155, '\0'));
  }
}

TEST(FormatPAXRecord, LengthCountsItself) {
  // The text after the length takes 17 bytes, and two digits make it 19.
  EXPECT_EQ(FormatPAXRecord("path", "/etc/hosts"), "19 path=/etc/hosts\n");
  EXPECT_EQ(FormatPAXRecord("a", "b"), "6 a=b\n");
  // Around the step from two digits to three.
  EXPECT_EQ(FormatPAXRecord("a", std::string(93, 'x')), "99 a=" + std::string(93, 'x') + "\n");
  // Here 98 bytes follow the length. Two digits would make 100, which itself needs three, so the
  // record becomes 101 bytes long.
  EXPECT_EQ(FormatPAXRecord("a", std::string(94, 'x')), "101 a=" + std::string(94, 'x') + "\n");
}

TEST(TarWriter, PadsEntriesAndEndsWithTwoZeroBlocks) {
  StringSink sink;
  TarWriter w(sink);
  // A directory has no content, so the next header can follow at once without padding.
  ASSERT_TRUE(w.WriteHeader(Dir("d")));
  Header f{.name = "d/f", .size = 700, .uname = "u", .gname = "g"};
  ASSERT_TRUE(w.WriteHeader(f));
  ASSERT_TRUE(w.Write(std::string(500, 'a')));
  // Close fails before writing anything and leaves the entry open, so the missing 200 bytes can
  // still be supplied.
  auto early = w.Close();
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().Text(), "archive/tar: missed writing 200 bytes");
  // One byte more than the 200 owed is refused as a whole; nothing reaches the sink and the count
  // stays at 200.
  EXPECT_EQ(w.Write(std::string(201, 'b')).error().Text(), "archive/tar: write too long");
  ASSERT_TRUE(w.Write(std::string(200, 'b')));
  ASSERT_TRUE(w.Close());
  // Two headers, two content blocks, two zero blocks: nothing more.
  ASSERT_EQ(sink.out.size(), 6 * 512u);
  EXPECT_EQ(sink.out.substr(1024, 700), std::string(500, 'a') + std::string(200, 'b'));
  // 700 bytes of content need 324 zeros to reach 1024, and the two end blocks add another 1024.
  EXPECT_EQ(sink.out.substr(1024 + 700), std::string(324 + 1024, '\0'));
}

}  // namespace
}  // namespace tools::archive
