#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <utility>

#include "base/core/chrono.h"
#include "base/fs/fd.h"
#include "base/fs/path.h"
#include "base/fs/replace.h"
#include "client/api/csv.h"
#include "client/api/history.h"
#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/print.h"
#include "client/cmd/flags.h"
#include "server/api/handler/csv.h"
#include "server/core/history/entity.h"
#include "server/core/query/query.h"
#include "server/core/sort/sort.h"

namespace client::cmd::cli {

namespace {

using server::core::history::Entity;

// The file that receives the generated passwords. The server deletes them
// once it has sent them, so Prepare, run before they are asked for, makes
// sure they can land, and Write never drops them: they are written whole
// or not at all by a ReplacingFile (owner-only), and when the file cannot
// be completed they go to an owner-only file in the temporary directory,
// or failing that to standard output, and the error says where they are.
class PasswordsFile {
 public:
  // `out` receives the passwords when no file can.
  explicit PasswordsFile(std::ostream& out) : out_(out) {}

  base::Result<void> Prepare(const std::string& path) {
    path_ = path;
    return file_.Open(path, 0600);
  }

  base::Result<void> Write(std::string_view data) {
    auto written = file_.Write(data);
    if (written) written = file_.Commit();
    if (written) return {};
    // A failed rename leaves the complete temporary file: it is where the
    // passwords stay.
    if (!file_.Kept().empty()) {
      return base::Fail(written.error().Text() + "; the passwords are kept in " + file_.Kept());
    }
    return Keep(data, written.error());
  }

 private:
  // The passwords could not be completed at their path (`why`): they go to
  // a new owner-only file in the temporary directory, else to standard
  // output. The error names where they are.
  base::Result<void> Keep(std::string_view data, const base::Error& why) {
    file_.Discard();  // frees what the incomplete copy took
    const char* env = std::getenv("TMPDIR");
    const std::string dir = env != nullptr && *env != '\0' ? env : "/tmp";
    base::fs::NewFile kept;
    const std::string pattern = dir + "/" + std::string(base::fs::BaseOf(path_)) + ".XXXXXX";
    if (kept.Create(pattern, pattern, 0600)) {
      bool ok = base::fs::WriteAll(kept.Get(), data, kept.Name()).has_value();
      ok = ok && kept.Sync(kept.Name()).has_value();
      ok = kept.Close(kept.Name()).has_value() && ok;
      if (ok) return base::Fail(why.Text() + "; the passwords are kept in " + kept.Keep());
    }
    out_.write(data.data(), static_cast<std::streamsize>(data.size()));
    out_.flush();
    if (out_) return base::Fail(why.Text() + "; the passwords are written to standard output");
    return base::Fail(why.Text() + "; the passwords could not be kept");
  }

  std::ostream& out_;
  std::string path_;  // as given
  base::fs::ReplacingFile file_;
};

// The value of `key` in a history record's detail as a log value: texts,
// numbers and booleans as themselves, anything else (null when absent) as
// its JSON value.
base::log::Value Detail(const Entity& h, const std::string& key) {
  if (!h.detail) return base::json::Any();
  auto it = h.detail->find(key);
  if (it == h.detail->end()) return base::json::Any();
  const base::json::Any& v = it->second;
  if (const std::string* s = v.AsString()) return *s;
  if (const auto b = v.AsBool()) return *b;
  if (const auto d = v.AsNumber()) return *d;
  return v;
}

// The flag fields of the csv command, and its flows.
struct csvCommand {
  ExitStatus Run(const Call& call, api::Client& client) {
    const base::Context& ctx = call.ctx;
    if (method == "post") {
      if (entry.Type.value.empty() || operation.OP.value.empty() || filePath.Abs.empty()) {
        return MissingFlags(call, "required: -type, -operation, -file");
      }
      base::log::Debug("CSV file info", {{"path", filePath.Abs}});
      auto resp = api::UploadCSV(ctx, client, entry.Type, operation.OP, filePath.Abs);
      if (!resp) {
        return Fail("failed to upload the csv file", {{"err", resp.error()}});
      }
      prettyPrint(*resp, call.out);
      return ExitStatus::kSuccess;
    }
    if (method == "get") {
      if (csvID.empty()) return MissingFlags(call, "required: -csvid");
      if (passwords) {
        if (auto r = DownloadPasswords(call, client); !r) {
          return Fail("failed to download the generated passwords", {{"err", r.error()}});
        }
        return ExitStatus::kSuccess;
      }
      if (auto r = ShowResults(call, client); !r) {
        return Fail("failed to show the results of uploading the csv file", {{"err", r.error()}});
      }
      return ExitStatus::kSuccess;
    }
    return ExitStatus::kSuccess;
  }

  std::string method;
  std::string csvID;
  uint64_t waitSeconds = 30;
  bool passwords = false;
  FormatFlag format;
  std::string output;
  EntryTypeFlag entry;
  CSVOperationFlag operation;
  PathFlag filePath;

  // The histories matching `query`, newest first.
  base::Result<std::vector<Entity>> histories(const base::Context& ctx, api::Client& client,
                                              std::map<std::string, base::json::Any> query, int64_t limit) const;

  // Prints the batch's "CSVResult" record when there is one; true then.
  base::Result<bool> FinalResult(const Call& call, api::Client& client) const {
    auto found = histories(call.ctx, client, {{"type", "CSVResult"}, {"detail.csvID", csvID}}, 1);
    if (!found)
      return base::Fail(base::Wrap("failed to get the final csv result of uploading the csv file", found.error()));
    if (found->empty()) return false;
    prettyPrint(found->front(), call.out);
    return true;
  }

  base::Result<void> ShowResults(const Call& call, api::Client& client) const {
    const base::Context& ctx = call.ctx;
    auto finished = FinalResult(call, client);
    if (!finished) return base::Fail(finished.error());
    if (*finished) return {};
    int64_t line = 2;  // line 1 is the header
    uint64_t misses = 0;
    for (;;) {
      if (auto r = ctx.Sleep(std::chrono::seconds(1)); !r) return r;
      auto rows = histories(
          ctx, client, {{"type", "LDAPOperation"}, {"detail.csvID", csvID}, {"detail.line", static_cast<double>(line)}},
          10);
      if (!rows) {
        return base::Fail(base::Wrap(
            "failed to get results of a row (csvID:" + csvID + ", line:" + std::to_string(line) + ")", rows.error()));
      }
      if (!rows->empty()) {
        for (const Entity& h : *rows) {
          base::log::Info("progress", {{"line", Detail(h, "line")},
                                       {"id", h.id},
                                       {"result", h.result},
                                       {"message", h.message},
                                       {"dn", Detail(h, "dn")},
                                       {"operation", Detail(h, "operation")}});
        }
        auto done = FinalResult(call, client);
        if (!done) return base::Fail(done.error());
        if (*done) return {};
        ++line;
        misses = 0;
        continue;
      }
      ++misses;
      base::log::Debug("waiting to be completed to process", {{"line", line}});
      if (misses == waitSeconds) {
        return base::Fail("failed to get the result of a row (csvID:" + csvID + ", line:" + std::to_string(line) + ")");
      }
    }
  }

  base::Result<void> DownloadPasswords(const Call& call, api::Client& client) const {
    const base::Context& ctx = call.ctx;
    bool finished = false;
    for (uint64_t i = 0; i < waitSeconds; ++i) {
      auto done = FinalResult(call, client);
      if (!done) return base::Fail(done.error());
      if ((finished = *done)) break;
      base::log::Debug("waiting for the csv batch process to be completed", {{"csvID", csvID}});
      if (auto r = ctx.Sleep(std::chrono::seconds(1)); !r) return r;
    }
    if (!finished) return base::Fail("the csv batch process has not been completed yet (csvID:" + csvID + ")");

    const std::string path = output.empty() ? "passwords_" + csvID + "." + format.String() : output;
    PasswordsFile file(call.out);
    if (auto r = file.Prepare(path); !r) {
      return base::Fail(base::Wrap("failed to write the generated passwords", r.error()));
    }
    auto data = api::DownloadCSVPasswords(ctx, client, csvID, format.Format());
    if (!data) return base::Fail(data.error());
    if (auto r = file.Write(*data); !r) {
      return base::Fail(base::Wrap("failed to write the generated passwords", r.error()));
    }
    base::log::Info("downloaded the generated passwords", {{"path", path}});
    return {};
  }
};

base::Result<std::vector<Entity>> csvCommand::histories(const base::Context& ctx, api::Client& client,
                                                        std::map<std::string, base::json::Any> query,
                                                        int64_t limit) const {
  return api::GetHistories(ctx, client, 0, limit, server::core::query::Make(query),
                           {"registeredAt", server::core::sort::kDescending});
}

}  // namespace

base::program::Command CSVCommand(const Env& env) {
  auto c = std::make_shared<csvCommand>();
  return {
      .name = "csv",
      .synopsis = "handle CSV file operations",
      .usage =
          "csv -method get -csvid <csv ID>:\n"
          "  Get the results of the uploaded CSV file.\n"
          "csv -method get -passwords -csvid <csv ID> -output passwords.csv:\n"
          "  Download the generated passwords. The server deletes them after a successful download.\n"
          "csv -method post -type <user|group> -operation <add|attributesUpdate|delete|passwordUpdate> -file "
          "/path/to/file.csv:\n"
          "  Upload the CSV file.\n",
      .set_flags =
          [c](base::flag::FlagSet& f) {
            c->format = {};
            c->entry = {};
            c->operation = {};
            c->filePath = {};
            f.StringVar(&c->method, "method", "post", "http method");
            f.StringVar(&c->csvID, "csvid", "", "csv ID of uploading CSV file");
            f.Uint64Var(&c->waitSeconds, "waitSeconds", 30, "seconds to get the results of a row");
            f.BoolVar(&c->passwords, "passwords", false, "download the generated passwords instead of the results");
            f.Var(&c->format, "format", "output format of the generated passwords (csv, json)");
            f.StringVar(&c->output, "output", "",
                        "path to the output file of the generated passwords (default: ./passwords_<csvid>.<format>)");
            f.Var(&c->entry, "type", "entry type (user, group)");
            f.Var(&c->operation, "operation", "operation type");
            f.Var(&c->filePath, "file", "path to CSV file");
            f.SetChoices("method", {"get", "post"});
            f.SetPath("output");
          },
      .run = [c, &env](const Call& call) { return c->Run(call, *env.client); },
  };
}

}  // namespace client::cmd::cli
