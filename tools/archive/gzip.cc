/*
 * Cuts a byte stream into blocks, compresses them on worker threads and writes the results in
 * stream order. The calling thread fills current_, and Submit puts the job on both queue_ and
 * order_. A worker takes it from queue_ and marks it done, then Drain writes it from the front of
 * order_ and keeps its buffers for reuse. mu_ guards the queues and done flags, while error_,
 * closed_ and wrote_member_ are touched by the calling thread alone, so Write and Close need one
 * caller at a time.
 */
#include "tools/archive/gzip.h"

#include <libdeflate.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/fs/fd.h"

namespace tools::archive {

struct ParallelGzipWriter::Job {
  std::string in;
  std::string out;
  size_t out_size = 0;
  bool done = false;
};

class ParallelGzipWriter::Impl {
 public:
  Impl(Sink& out, unsigned workers);
  ~Impl() { Stop(); }
  base::Result<void> Write(std::string_view data);
  base::Result<void> Close();

 private:
  void Work();
  void Submit();
  // Writes finished members in order until fewer than `keep` are pending.
  base::Result<void> Drain(size_t keep);
  void Stop();

  Sink& out_;
  std::vector<std::thread> threads_;
  std::mutex mu_;
  std::condition_variable work_cv_, done_cv_;
  std::deque<Job*> queue_;                  // submitted, not yet taken by a worker
  std::deque<std::unique_ptr<Job>> order_;  // submitted, not yet written, in stream order
  std::vector<std::unique_ptr<Job>> free_;  // buffers for reuse
  std::unique_ptr<Job> current_;            // the block being filled
  size_t max_pending_;
  bool stopping_ = false;
  bool wrote_member_ = false;
  bool closed_ = false;
  std::optional<base::Error> error_;
};

base::Result<void> FileSink::Write(std::string_view data) { return base::fs::WriteAll(fd_, data, name_); }

ParallelGzipWriter::ParallelGzipWriter(Sink& out, unsigned workers) : impl_(std::make_unique<Impl>(out, workers)) {}

ParallelGzipWriter::~ParallelGzipWriter() = default;

base::Result<void> ParallelGzipWriter::Write(std::string_view data) { return impl_->Write(data); }

base::Result<void> ParallelGzipWriter::Close() { return impl_->Close(); }

ParallelGzipWriter::Impl::Impl(Sink& out, unsigned workers) : out_(out) {
  // hardware_concurrency may return 0 when the count is unknown; the clamp makes that one worker.
  if (workers == 0) workers = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
  // Every worker busy, one finished block waiting to be written and one
  // being filled.
  max_pending_ = workers + 1;
  for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
}

void ParallelGzipWriter::Impl::Stop() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  work_cv_.notify_all();
  // Workers leave only once queue_ is empty, so queued blocks are still compressed first. Clearing
  // threads_ lets the destructor call Stop again after Close.
  for (auto& t : threads_) t.join();
  threads_.clear();
}

void ParallelGzipWriter::Impl::Work() {
  // Each thread has its own compressor because libdeflate does not allow concurrent use of one. If
  // allocation fails, n stays 0 and the job is still marked done, so Drain reports an error
  // instead of waiting forever.
  libdeflate_compressor* c = libdeflate_alloc_compressor(kGzipLevel);
  std::unique_lock lock(mu_);
  for (;;) {
    work_cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) break;
    Job* job = queue_.front();
    queue_.pop_front();
    lock.unlock();
    size_t n = 0;
    if (c != nullptr) {
      const size_t bound = libdeflate_gzip_compress_bound(c, job->in.size());
      if (job->out.size() < bound) job->out.resize(bound);
      n = libdeflate_gzip_compress(c, job->in.data(), job->in.size(), job->out.data(), job->out.size());
    }
    lock.lock();
    job->out_size = n;
    job->done = true;
    done_cv_.notify_all();
  }
  lock.unlock();
  libdeflate_free_compressor(c);
}

void ParallelGzipWriter::Impl::Submit() {
  std::lock_guard lock(mu_);
  // The raw pointer must be taken before the move, which leaves current_ null so that Write starts
  // a new block. order_ keeps the job alive while a worker uses it.
  queue_.push_back(current_.get());
  order_.push_back(std::move(current_));
  work_cv_.notify_one();
}

base::Result<void> ParallelGzipWriter::Impl::Drain(size_t keep) {
  std::unique_lock lock(mu_);
  while (order_.size() > keep) {
    // Waits for the oldest block even when later ones are finished, which keeps the members in
    // order.
    done_cv_.wait(lock, [&] { return order_.front()->done; });
    std::unique_ptr<Job> job = std::move(order_.front());
    order_.pop_front();
    // The sink is written to unlocked so that workers can go on taking and finishing jobs.
    lock.unlock();
    if (!error_ && job->out_size == 0) error_ = base::Error("gzip: compression failed");
    if (!error_) {
      if (auto ok = out_.Write(std::string_view(job->out.data(), job->out_size)); !ok) error_ = ok.error();
      wrote_member_ = true;
    }
    job->in.clear();
    job->done = false;
    lock.lock();
    free_.push_back(std::move(job));
  }
  if (error_) return base::Fail(*error_);
  return {};
}

base::Result<void> ParallelGzipWriter::Impl::Write(std::string_view data) {
  if (error_) return base::Fail(*error_);
  while (!data.empty()) {
    if (!current_) {
      // With 3 workers this leaves at most 3 blocks pending, so submitting the new one makes at
      // most 4.
      if (auto ok = Drain(max_pending_ - 1); !ok) return ok;
      std::lock_guard lock(mu_);
      if (free_.empty()) {
        current_ = std::make_unique<Job>();
      } else {
        current_ = std::move(free_.back());
        free_.pop_back();
      }
      current_->in.reserve(kGzipBlockSize);
    }
    // With 1,000,000 bytes in the block and 100,000 arriving, 48,576 complete it and 51,424 start
    // the next.
    const size_t take = std::min(data.size(), kGzipBlockSize - current_->in.size());
    current_->in.append(data.data(), take);
    data.remove_prefix(take);
    if (current_->in.size() == kGzipBlockSize) Submit();
  }
  return {};
}

base::Result<void> ParallelGzipWriter::Impl::Close() {
  if (closed_) return error_ ? base::Result<void>(base::Fail(*error_)) : base::Result<void>();
  closed_ = true;
  if (!error_) {
    if (current_ && !current_->in.empty()) {
      Submit();
    } else if (!wrote_member_ && order_.empty()) {
      // Reached when no block was ever submitted, so a stream of exactly one block gets no extra
      // empty member.
      if (!current_) current_ = std::make_unique<Job>();
      Submit();
    }
  }
  auto drained = Drain(0);
  Stop();
  return drained;
}

}  // namespace tools::archive
