// A gzip writer that compresses on every processor: the stream is cut into
// blocks of 1 MiB, each compressed by a worker thread into a gzip member of
// its own (libdeflate, level 6), and the members are written in order. A
// file of several members is one gzip file to every reader (RFC 1952).
// Memory stays bounded: a fixed number of blocks is in flight.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/core/error.h"
#include "tools/archive/tar.h"

namespace tools::archive {

inline constexpr size_t kGzipBlockSize = 1 << 20;
inline constexpr int kGzipLevel = 6;

// Writes to a file descriptor it does not own; write errors read
// "write <name>: <reason>".
class FileSink : public Sink {
 public:
  FileSink(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  base::Result<void> Write(std::string_view data) override;

 private:
  int fd_;
  std::string name_;
};

class ParallelGzipWriter : public Sink {
 public:
  // workers = 0: one per processor (at most 16, which bounds the memory).
  explicit ParallelGzipWriter(Sink& out, unsigned workers = 0);
  ~ParallelGzipWriter() override;
  ParallelGzipWriter(const ParallelGzipWriter&) = delete;
  ParallelGzipWriter& operator=(const ParallelGzipWriter&) = delete;

  // The first failure of the sink is returned by this and every later call.
  base::Result<void> Write(std::string_view data) override;
  // Compresses what is left and writes every member (an empty stream is one
  // empty member). Must be called for the stream to be complete.
  base::Result<void> Close();

 private:
  struct Job;
  // The workers, their queue and the blocks in flight (gzip.cc).
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tools::archive
