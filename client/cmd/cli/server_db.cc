#include <chrono>

#include "base/gotext/duration.h"
#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/request_body.h"
#include "client/cmd/cli/subpath.h"

namespace client::cmd::cli {

namespace {

class ServerDBCommand : public Command {
 public:
  using Command::Command;
  std::string Name() const override { return "server-db"; }
  std::string Synopsis() const override { return "handle server database"; }
  std::string Usage() const override {
    return "server-db -name collections/count:\n"
           "  Get the document count of all collections.\n"
           "server-db -name collections/count -data '{\"skip\": 0, \"limit\": 10}':\n"
           "  Get the document count of the collections in the range.\n"
           "server-db -name collection/count -collection history -data '{\"fields\": [\"result\"], \"index\": "
           "\"_id_\", \"query\": {\"result\": \"Failed\"}}':\n"
           "  Get the document count of the collection grouped by the fields.\n";
  }
  void SetFlags(base::flag::FlagSet& f) override {
    f.StringVar(&name, "name", "", "sub path name");
    f.StringVar(&method, "method", "get", "http method");
    f.StringVar(&collection, "collection", "", "collection name (for collection/count)");
    f.StringVar(&data, "data", "", "request body");
    f.SetChoices("name", {"collection/count", "collections/count"});
    f.SetChoices("method", {"get"});
  }
  ExitStatus Execute(const base::Context& ctx, base::flag::FlagSet& f) override {
    if (!ResolveData(ctx, data)) return ExitStatus::kUsageError;
    if (name.empty()) return MissingFlags(f, "required sub path name");
    const auto start = std::chrono::steady_clock::now();
    base::Result<std::map<std::string, int64_t>> counts = base::Fail("");
    const char* failure = nullptr;
    if (name == "collection/count") {
      if (collection.empty() || data.empty()) return MissingFlags(f, "required collection name and data");
      if (method != "get") return InvalidMethod(name, method);
      server::api::handler::CollectionCountRequest req;
      if (!DecodeData(data, req)) return ExitStatus::kUsageError;
      failure = "failed to get collection count";
      counts = client().GetServerDBCollectionCount(ctx, collection, req.fields, req.index, req.query);
    } else if (name == "collections/count") {
      if (method != "get") return InvalidMethod(name, method);
      api::ListRequest req{{0}, {500}, {}, {}};
      if (!data.empty()) {
        req = {};
        if (!DecodeData(data, req)) return ExitStatus::kUsageError;
      }
      failure = "failed to get collections count";
      counts = client().GetServerDBCollectionsCount(ctx, req.Skip.value, req.Limit.value, req.Query);
    } else {
      return InvalidSubPath(name);
    }
    const auto elapsed = std::chrono::duration_cast<base::Duration>(std::chrono::steady_clock::now() - start);
    if (!counts) {
      base::log::Error(failure, {{"err", counts.error()}, {"elapsed", elapsed}});
      return ExitStatus::kFailure;
    }
    prettyPrint(*counts);
    std::cout << "elapsed: " << base::FormatDuration(elapsed) << std::endl;
    return ExitStatus::kSuccess;
  }

  std::string name;
  std::string method;
  std::string collection;
  std::string data;
};

}  // namespace

std::shared_ptr<Command> NewServerDBCommand(const Env& env) { return std::make_shared<ServerDBCommand>(env); }

}  // namespace client::cmd::cli
