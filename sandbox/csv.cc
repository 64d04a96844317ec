/*
 * Takes uploaded CSV text through to history records and generated passwords. A request thread
 * splits the text into a batch and puts it in a map; one worker thread then wakes on a timer or a
 * notification and moves each unfinished batch on by a row. The batches, the pause flag and the
 * interval are shared under one mutex. Passwords can be read once the batch has finished, and are
 * dropped when the reply reports that it was sent.
 */
#include "sandbox/csv.h"

#include <openssl/rand.h>

#include <algorithm>
#include <sstream>

#include "sandbox/state.h"

namespace sandbox {

namespace {

std::string NewPassword() {
  static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  unsigned char raw[16];
  RAND_bytes(raw, sizeof raw);
  std::string out;
  // The alphabet has 57 characters, without I, O, l, 0 and 1. sizeof also counts the terminating
  // NUL, hence the -1: without it a NUL could end up in a password.
  for (unsigned char c : raw) out += kAlphabet[c % (sizeof kAlphabet - 1)];
  return out;
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a"b becomes "a""b". A DN of several parts has commas, so it comes out quoted.
std::string QuoteCSV(const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string out = "\"";
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::vector<std::string> SplitCSVLine(const std::string& line) {
  // Starting with one field means that an empty line gives one empty field, and that n commas
  // outside quotes give n + 1 fields. For example, "x,""y""",z splits into x,"y" and z.
  std::vector<std::string> out(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // The doubled quote must be tested before the closing one, or the first of the pair would
      // end the quoted part.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        out.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        out.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      // The new field is opened at the comma, so a trailing comma leaves an empty last field.
      out.emplace_back();
    } else if (c != '\r') {
      out.back() += c;
    }
  }
  return out;
}

// The worker starts in the initializer list and uses the mutex, the condition variable and the map
// at once. worker_ is therefore declared last in the class, so that the others exist before it.
CsvBatches::CsvBatches(HistoryStore& histories) : histories_(histories), worker_([this] { Run(); }) {}

CsvBatches::~CsvBatches() {
  {
    // Setting the flag under the lock keeps it from falling between the worker's check and its
    // wait. The join must come before the members the worker uses are destroyed.
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

std::string CsvBatches::Start(const std::string& entry_type, const std::string& operation, const std::string& content) {
  Batch b;
  b.id = NewId();
  b.entry_type = entry_type;
  b.operation = operation;
  std::istringstream in(content);
  std::string line;
  bool first = true;
  // Rows are the lines as getline cuts them, so a quoted field does not run on over a newline. The
  // header is split here, the rows only when their turn comes.
  while (std::getline(in, line)) {
    if (first) {
      b.header = SplitCSVLine(line);
      first = false;
    } else {
      b.lines.push_back(line);
    }
  }
  // A final newline leaves no row of its own.
  while (!b.lines.empty() && (b.lines.back().empty() || b.lines.back() == "\r")) b.lines.pop_back();
  // The id is copied out because b is moved into the map below.
  const std::string id = b.id;
  {
    std::lock_guard lock(mu_);
    batches_.emplace(id, std::move(b));
  }
  // The worker's wait has no predicate, so this makes it take a step at once instead of after the
  // interval.
  changed_.notify_all();
  return id;
}

CsvBatches::Passwords CsvBatches::ReadPasswords(const std::string& csv_id, const std::string& format,
                                                std::string& out) {
  std::lock_guard lock(mu_);
  auto it = batches_.find(csv_id);
  if (it == batches_.end()) return Passwords::kUnknownBatch;
  Batch& b = it->second;
  // The states are checked in order: unknown, unfinished, already taken. `out` is written only for
  // kReady, which a finished batch without generated passwords also gives: the CSV is then just
  // its header and the JSON an empty list.
  if (!b.finished) return Passwords::kNotFinished;
  if (b.passwords_taken) return Passwords::kGone;
  if (format == "json") {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& [dn, password] : b.passwords) list.push_back({{"dn", dn}, {"password", password}});
    out = list.dump();
  } else {
    out = "dn,password\n";
    for (const auto& [dn, password] : b.passwords) out += QuoteCSV(dn) + "," + QuoteCSV(password) + "\n";
  }
  return Passwords::kReady;
}

void CsvBatches::PasswordsDelivered(const std::string& csv_id) {
  std::lock_guard lock(mu_);
  auto it = batches_.find(csv_id);
  // The batch may be gone if Clear ran between the reading and the end of the download.
  if (it == batches_.end()) return;
  it->second.passwords.clear();
  it->second.passwords_taken = true;
}

void CsvBatches::SetRowInterval(std::chrono::milliseconds interval) {
  {
    std::lock_guard lock(mu_);
    interval_ = interval;
  }
  changed_.notify_all();
}

void CsvBatches::SetPaused(bool paused) {
  {
    std::lock_guard lock(mu_);
    paused_ = paused;
  }
  changed_.notify_all();
}

void CsvBatches::Clear() {
  // The worker holds this lock for a whole step, so no batch is erased while it is being worked
  // on. The values set here repeat the defaults in the class.
  std::lock_guard lock(mu_);
  batches_.clear();
  paused_ = false;
  interval_ = std::chrono::milliseconds(300);
}

void CsvBatches::Run() {
  // The lock is held throughout, except while wait_for sleeps. History records are thus added with
  // mu_ held, and the history store must not call back into this class.
  std::unique_lock lock(mu_);
  while (!stopping_) {
    // A timeout and a notification are treated alike: either leads to one step unless paused. The
    // interval is therefore the longest wait between rows, and a new batch or a changed setting
    // brings the next row forward.
    changed_.wait_for(lock, interval_);
    if (stopping_) return;
    if (!paused_) Step();
  }
}

void CsvBatches::Step() {
  for (auto& [id, b] : batches_) {
    if (b.finished) continue;
    if (b.next < b.lines.size()) ProcessRow(b);
    // This is checked after the row, so the last row and the closing record fall in the same step.
    // A batch with only a header finishes in its first step.
    if (b.next >= b.lines.size()) Finish(b);
  }
}

void CsvBatches::ProcessRow(Batch& b) {
  const size_t index = b.next++;
  const int line = static_cast<int>(index) + 2;  // line 1 is the header
  const std::vector<std::string> fields = SplitCSVLine(b.lines[index]);
  std::string dn, password;
  // Columns are found by their exact header names, in whatever order they stand. A row shorter
  // than the header leaves the missing values empty, and extra fields are ignored.
  for (size_t i = 0; i < b.header.size() && i < fields.size(); ++i) {
    if (b.header[i] == "dn") dn = fields[i];
    if (b.header[i] == "password") password = fields[i];
  }
  nlohmann::ordered_json detail = {{"csvID", b.id}, {"line", line}, {"dn", dn}, {"operation", b.operation}};
  // A blank line in the middle of the file also ends here and counts as a failed row.
  if (dn.empty()) {
    ++b.failed;
    histories_.Add("LDAPOperation", "Failed", "LDAPOperationFailed", "dn is required", detail);
    return;
  }
  // True only when the row brings no password of its own; a password given in the file is not kept
  // for download.
  const bool sets_password =
      b.entry_type == "user" && (b.operation == "add" || b.operation == "passwordUpdate") && password.empty();
  if (sets_password) b.passwords.emplace_back(dn, NewPassword());
  ++b.succeeded;
  histories_.Add("LDAPOperation", "Succeeded", "", b.operation + " " + b.entry_type + " succeeded", detail);
}

void CsvBatches::Finish(Batch& b) {
  b.finished = true;
  nlohmann::ordered_json detail = {
      {"csvID", b.id}, {"total", b.succeeded + b.failed}, {"succeeded", b.succeeded}, {"failed", b.failed}};
  // One failed row makes the whole batch "Failed", while a batch of no rows is "Succeeded" with 0
  // processed.
  const bool ok = b.failed == 0;
  histories_.Add("CSVResult", ok ? "Succeeded" : "Failed", ok ? "" : "CSVBatchFailed",
                 "processed " + std::to_string(b.succeeded + b.failed) + " rows", detail);
}

void RegisterCSV(Router& api, Router& control, State& state) {
  api.Add("POST", "/p/ldap/management/csv/upload", [&state](const HttpRequest& req, const PathParams&) {
    if (!req.multipart) return HttpReply::Message(400, "multipart form required");
    std::string type, operation;
    const FormPart* file = nullptr;
    // When a name is repeated, the last part wins. `file` points into the request, which is enough
    // because Start copies the text into the batch's lines before the handler returns.
    for (const FormPart& p : req.parts) {
      if (p.name == "type") type = p.content;
      if (p.name == "operation") operation = p.content;
      if (p.name == "file" && !p.filename.empty()) file = &p;
    }
    if (type != "user" && type != "group" && type != "ou")
      return HttpReply::Message(400, "invalid entry type: " + type);
    if (operation != "add" && operation != "attributesUpdate" && operation != "delete" &&
        operation != "passwordUpdate") {
      return HttpReply::Message(400, "unsupported operation: " + operation);
    }
    if (file == nullptr) return HttpReply::Message(400, "file is required");
    return HttpReply::Json(200, {{"csvID", state.csv.Start(type, operation, file->content)}});
  });
  api.Add("GET", "/p/ldap/management/csv/upload/passwords", [&state](const HttpRequest& req, const PathParams&) {
    auto body = ParseJsonBody(req);
    // On a non-const object [] adds a null for a missing key, so an absent csvID fails is_string
    // and gets the 400.
    if (!body || !body->is_object() || !(*body)["csvID"].is_string() || (*body)["csvID"].get<std::string>().empty()) {
      return HttpReply::Message(400, "csvID is required");
    }
    const std::string format = body->value("format", "csv");
    if (format != "csv" && format != "json") return HttpReply::Message(400, "format should be \"json\" or \"csv\"");
    const std::string csv_id = (*body)["csvID"].get<std::string>();
    std::string out;
    switch (state.csv.ReadPasswords(csv_id, format, out)) {
      case CsvBatches::Passwords::kUnknownBatch:
        return HttpReply::Message(404, "csv batch not found");
      case CsvBatches::Passwords::kNotFinished:
        return HttpReply::Message(409, "csv batch not completed");
      case CsvBatches::Passwords::kGone:
        return HttpReply::Message(404, "generated passwords not found");
      case CsvBatches::Passwords::kReady:
        break;
    }
    HttpReply reply;
    reply.status = 200;
    reply.body = out;
    reply.headers.emplace_back("Content-Type", format == "json" ? "application/json" : "text/csv");
    // As the server does: deleted after a download that completed.
    reply.on_sent = [&state, csv_id] { state.csv.PasswordsDelivered(csv_id); };
    return reply;
  });
  control.Add("POST", "/_sandbox/csv", [&state](const HttpRequest& req, const PathParams&) {
    auto body = ParseJsonBody(req);
    if (!body || !body->is_object()) return HttpReply::Message(400, "want {\"rowIntervalMs\": n, \"paused\": bool}");
    if (auto it = body->find("rowIntervalMs"); it != body->end()) {
      if (!it->is_number_unsigned()) return HttpReply::Message(400, "rowIntervalMs should be a number");
      // An interval of 0 is raised to 1 ms; with no wait at all the worker would spin.
      state.csv.SetRowInterval(std::chrono::milliseconds(std::max<uint64_t>(1, it->get<uint64_t>())));
    }
    if (auto it = body->find("paused"); it != body->end()) {
      if (!it->is_boolean()) return HttpReply::Message(400, "paused should be a boolean");
      state.csv.SetPaused(it->get<bool>());
    }
    return HttpReply::Json(200, {{"message", "ok"}});
  });
}

}  // namespace sandbox
