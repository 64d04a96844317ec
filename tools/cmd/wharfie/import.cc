#include "base/flag/pathflag.h"
#include "base/fs/read.h"
#include "base/log/progress.h"
#include "tools/cmd/wharfie/commands.h"

namespace tools::cmd::wharfie {

namespace {

// The most bytes of a definitions file that are read: room for more than a
// hundred thousand queue records as the broker lists them.
constexpr base::fs::SizeCap kMaxDefinitions{256 << 20, "definitions file"};

// Every element must name its queue: a nameless one would address the
// queue list itself.
base::Result<void> CheckNames(const std::vector<server::api::queue::QueueInfo>& queues) {
  for (size_t i = 0; i < queues.size(); ++i) {
    if (queues[i].name.empty()) return base::Fail("queue " + std::to_string(i) + " has an empty name");
  }
  return {};
}

class importCommand : public Command {
 public:
  explicit importCommand(const Env& env)
      : Command(env, "import", "import queue informations",
                "import -path path/to/export.json\n  Import queue informations.\n") {}

  void SetFlags(base::flag::FlagSet& f) override {
    pathFlag = {};
    f.Var(&pathFlag, "path", "path to export.json");
    f.StringVar(&exchange, "exchange", "morva", "exchange name");
    f.StringVar(&excType, "excType", "direct", "exchange type");
    f.SetChoices("excType", ExchangeTypes());
  }

 protected:
  std::optional<std::string> Missing() const override {
    if (pathFlag.Abs.empty()) return "required path";
    return std::nullopt;
  }

  base::subcommands::ExitStatus run(const base::Context&) override {
    using base::subcommands::ExitStatus;
    auto data = base::fs::ReadRegularFile(pathFlag.Abs, kMaxDefinitions);
    if (!data) return Failure("failed to read the file", {{"path", pathFlag.Abs}, {"err", data.error()}});
    std::vector<server::api::queue::QueueInfo> queues;
    auto decoded = base::json::Unmarshal(*data, queues);
    if (decoded) decoded = CheckNames(queues);
    if (!decoded) return Failure("failed to unmarshal as json", {{"err", decoded.error()}});

    if (!client().GetExchange(exchange)) {
      if (auto r = client().CreateExchange(exchange, excType); !r) {
        return Failure("failed to create an exchange", {{"exchange", exchange}, {"type", excType}, {"err", r.error()}});
      }
      base::log::Info("created", {{"exchange", exchange}, {"type", excType}});
    }

    base::log::Progress progress("import", queues.size(), base::log::ProgressUnit::kItems);
    for (const auto& q : queues) {
      if (auto r = client().CreateQueue(q.name, exchange, q.name); !r) {
        return Failure("failed to create a queue",
                       {{"err", r.error()}, {"queue", q.name}, {"exchange", exchange}, {"routekey", q.name}});
      }
      base::log::Info("created", {{"queue", q.name}});
      auto got = client().GetQueue(q.name);
      if (!got)
        return Failure("failed to get a queue", {{"err", got.error()}, {"queue", q.name}, {"exchange", exchange}});
      base::log::Info("got",
                      {{"queue", got->name}, {"type", got->type}, {"durable", got->durable}, {"state", got->state}});
      progress.Add(1);
    }
    return ExitStatus::kSuccess;
  }

 private:
  base::flag::PathFlag pathFlag;
  std::string exchange;
  std::string excType;
};

}  // namespace

CommandPtr NewImportCommand(const Env& env) { return std::make_shared<importCommand>(env); }

}  // namespace tools::cmd::wharfie
