// A tar stream writer for directories and regular files, with the header
// bytes Go's archive/tar writes when no format is asked for: plain ustar
// where every field fits (a long ASCII name split between the prefix and
// name fields), otherwise a PAX extended header ahead of the entry.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/core/error.h"

namespace tools::archive {

inline constexpr size_t kBlockSize = 512;

// Where a stream's bytes go.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual base::Result<void> Write(std::string_view data) = 0;
};

enum class EntryType : char { kRegular = '0', kDirectory = '5' };

// One entry's header.
struct Header {
  std::string name;  // written exactly as given
  EntryType type = EntryType::kRegular;
  int64_t mode = 0;  // permission bits with set-user-ID, set-group-ID and sticky
  int64_t uid = 0;
  int64_t gid = 0;
  int64_t size = 0;   // content length; 0 for a directory
  int64_t mtime = 0;  // whole seconds since the epoch
  std::string uname;
  std::string gname;
};

// The blocks that introduce an entry: the PAX extended header with its
// records (when a value needs one) and the entry's own header block.
std::string EncodeHeader(const Header& h);

// The records of the PAX extended header hdr needs, by key (path, uname,
// gname, uid, gid, size, mtime); empty when plain ustar holds everything.
std::map<std::string, std::string> PAXRecords(const Header& h);

// "<length> <key>=<value>\n" with the length counting itself.
std::string FormatPAXRecord(std::string_view key, std::string_view value);

// Headers and contents in order; each entry's content is exactly its
// header's size. Close adds the two zero blocks that end the archive.
class TarWriter {
 public:
  explicit TarWriter(Sink& out) : out_(out) {}

  // Fails with "archive/tar: missed writing N bytes" when the previous
  // entry's content is short.
  base::Result<void> WriteHeader(const Header& h);
  // Content of the current entry; more than its size fails with
  // "archive/tar: write too long".
  base::Result<void> Write(std::string_view data);
  base::Result<void> Close();

 private:
  base::Result<void> FinishEntry();

  Sink& out_;
  int64_t left_ = 0;    // content still owed to the current entry
  size_t padding_ = 0;  // zero bytes after the current entry's content
};

}  // namespace tools::archive
