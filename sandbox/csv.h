// CSV batches: an uploaded file is worked through row by row on a timer.
// Each row leaves an "LDAPOperation" history record (detail: csvID, line,
// dn, operation), the end of the file one "CSVResult" record (detail:
// csvID and counts). Users added (or whose passwords are updated) get
// generated passwords, which can be downloaded once and are then deleted.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sandbox/history_store.h"
#include "sandbox/router.h"

namespace sandbox {

struct State;

class CsvBatches {
 public:
  explicit CsvBatches(HistoryStore& histories);
  ~CsvBatches();
  CsvBatches(const CsvBatches&) = delete;
  CsvBatches& operator=(const CsvBatches&) = delete;

  // Starts a batch over the file's text; returns its id.
  std::string Start(const std::string& entry_type, const std::string& operation, const std::string& content);

  enum class Passwords { kUnknownBatch, kNotFinished, kGone, kReady };
  // The batch's passwords as "csv" (dn,password lines under a header) or
  // "json" (a list of {"dn","password"}). They stay until
  // PasswordsDelivered: a download cut off mid-way leaves them here.
  Passwords ReadPasswords(const std::string& csv_id, const std::string& format, std::string& out);
  // Deletes the batch's passwords once a download of them went out whole.
  void PasswordsDelivered(const std::string& csv_id);

  // Time between two rows; paused batches make no progress.
  void SetRowInterval(std::chrono::milliseconds interval);
  void SetPaused(bool paused);
  void Clear();

 private:
  struct Batch {
    std::string id;
    std::string entry_type;
    std::string operation;
    std::vector<std::string> header;
    std::vector<std::string> lines;  // the file's lines after the header
    size_t next = 0;                 // index into lines
    int succeeded = 0;
    int failed = 0;
    bool finished = false;
    bool passwords_taken = false;
    std::vector<std::pair<std::string, std::string>> passwords;  // dn, password
  };

  void Run();
  // Works through the next row of every unfinished batch.
  void Step();
  void ProcessRow(Batch& b);
  void Finish(Batch& b);

  HistoryStore& histories_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::chrono::milliseconds interval_{300};
  bool paused_ = false;
  bool stopping_ = false;
  std::map<std::string, Batch> batches_;
  std::thread worker_;
};

// POST /p/ldap/management/csv/upload, GET .../upload/passwords, and the
// control path POST /_sandbox/csv {"rowIntervalMs": n, "paused": bool}.
void RegisterCSV(Router& api, Router& control, State& state);

// Splits one CSV line into fields (double quotes group, "" is a quote).
std::vector<std::string> SplitCSVLine(const std::string& line);

}  // namespace sandbox
