/*
 * Counts documents in the server's database, either in one collection grouped by fields or across
 * a range of collections, and prints the counts with the time taken. ServerDB resolves -data, then
 * picks a branch by -name; each branch checks its flags, decodes its request and leaves a result
 * and a failure text for the common ending.
 */
#include "base/core/chrono.h"

#include "base/gotext/duration.h"
#include "client/api/list.h"
#include "client/api/server.h"
#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/request_body.h"
#include "client/cmd/cli/subpath.h"
#include "server/api/handler/collection.h"

namespace client::cmd::cli {

namespace {

// The flag fields of the server-db command.
struct serverDBCommand {
  std::string name;
  std::string method;
  std::string collection;
  std::string data;
};

ExitStatus ServerDB(const Call& call, api::Client& client, serverDBCommand& s) {
  const base::Context& ctx = call.ctx;
  if (!ResolveData(ctx, s.data)) return ExitStatus::kUsageError;
  if (s.name.empty()) return MissingFlags(call, "required sub path name");
  // Taken after -data is resolved, so a wait on standard input is not measured.
  const auto start = std::chrono::steady_clock::now();
  // A placeholder that is never reported: both branches that reach the common ending assign counts
  // and failure, and the last one returns.
  base::Result<std::map<std::string, int64_t>> counts = base::Fail("");
  const char* failure = nullptr;
  if (s.name == "collection/count") {
    if (s.collection.empty() || s.data.empty()) return MissingFlags(call, "required collection name and data");
    if (s.method != "get") return InvalidMethod(s.name, s.method);
    server::api::handler::CollectionCountRequest req;
    if (!DecodeData(s.data, req)) return ExitStatus::kUsageError;
    failure = "failed to get collection count";
    counts = api::GetServerDBCollectionCount(ctx, client, s.collection, req.fields, req.index, req.query);
  } else if (s.name == "collections/count") {
    if (s.method != "get") return InvalidMethod(s.name, s.method);
    // These values stand only when -data is empty, so the plain command works without a body.
    api::ListRequest req{{0}, {500}, {}, {}};
    if (!s.data.empty()) {
      // Clears the defaults before decoding, so a body replaces them as a whole: '{"skip": 20}'
      // does not inherit the 500.
      req = {};
      if (!DecodeData(s.data, req)) return ExitStatus::kUsageError;
    }
    failure = "failed to get collections count";
    counts = api::GetServerDBCollectionsCount(ctx, client, req.Skip.value, req.Limit.value, req.Query);
  } else {
    return InvalidSubPath(s.name);
  }
  // Measured before the result is printed, so output time is left out; a failed request reports
  // its time too.
  const auto elapsed = std::chrono::duration_cast<base::Duration>(std::chrono::steady_clock::now() - start);
  if (!counts) return Fail(failure, {{"err", counts.error()}, {"elapsed", elapsed}});
  prettyPrint(*counts, call.out);
  // Goes to the same stream as the JSON, so whoever parses the output has to expect this last line
  // of plain text.
  call.out << "elapsed: " << base::FormatDuration(elapsed) << std::endl;
  return ExitStatus::kSuccess;
}

}  // namespace

base::program::Command ServerDBCommand(const Env& env) {
  // Kept alive by both callbacks: one lets the parser fill it, the other reads it at run time.
  auto s = std::make_shared<serverDBCommand>();
  return {
      .name = "server-db",
      .synopsis = "handle server database",
      .usage =
          "server-db -name collections/count:\n"
          "  Get the document count of all collections.\n"
          "server-db -name collections/count -data '{\"skip\": 0, \"limit\": 10}':\n"
          "  Get the document count of the collections in the range.\n"
          "server-db -name collection/count -collection history -data '{\"fields\": [\"result\"], \"index\": "
          "\"_id_\", \"query\": {\"result\": \"Failed\"}}':\n"
          "  Get the document count of the collection grouped by the fields.\n",
      .set_flags =
          [s](base::flag::FlagSet& f) {
            f.StringVar(&s->name, "name", "", "sub path name");
            f.StringVar(&s->method, "method", "get", "http method");
            f.StringVar(&s->collection, "collection", "", "collection name (for collection/count)");
            f.StringVar(&s->data, "data", "", "request body");
            f.SetChoices("name", {"collection/count", "collections/count"});
            f.SetChoices("method", {"get"});
          },
      .run = [s, &env](const Call& call) { return ServerDB(call, *env.client, *s); },
  };
}

}  // namespace client::cmd::cli
