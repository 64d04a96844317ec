/*
 * Recreates queues on a broker from a JSON array of queue records. The whole file is read, decoded
 * and checked before the broker is contacted, so a malformed file changes nothing there. The
 * exchange is then created if its lookup fails, and the queues follow one by one in file order,
 * each read back after its creation. The first failure ends the run, and what was created before
 * it stays.
 */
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
    // The index counts from zero: with names "a" and "", the error reads "queue 1 has an empty
    // name".
    if (queues[i].name.empty()) return base::Fail("queue " + std::to_string(i) + " has an empty name");
  }
  return {};
}

struct importCommand {
  base::flag::PathFlag pathFlag;
  std::string exchange;
  std::string excType;
};

base::program::ExitStatus Import(const Env& env, const importCommand& c) {
  using base::program::Fail;
  const auto& client = *env.client;
  auto data = base::fs::ReadRegularFile(c.pathFlag.Abs, kMaxDefinitions);
  if (!data) return Fail("failed to read the file", {{"path", c.pathFlag.Abs}, {"err", data.error()}});
  std::vector<server::api::queue::QueueInfo> queues;
  auto decoded = base::json::Unmarshal(*data, queues);
  // Runs only on a list that decoded; either error ends up in the same report below.
  if (decoded) decoded = CheckNames(queues);
  if (!decoded) return Fail("failed to unmarshal as json", {{"err", decoded.error()}});

  if (!client.GetExchange(c.exchange)) {
    if (auto r = client.CreateExchange(c.exchange, c.excType); !r) {
      return Fail("failed to create an exchange", {{"exchange", c.exchange}, {"type", c.excType}, {"err", r.error()}});
    }
    base::log::Info("created", {{"exchange", c.exchange}, {"type", c.excType}});
  }

  // An empty array gets this far too: the exchange exists by now, the loop does nothing and the
  // command succeeds.
  base::log::Progress progress("import", queues.size(), base::log::ProgressUnit::kItems);
  for (const auto& q : queues) {
    // Only the name is taken from the record. It is passed twice, as the queue's name and as its
    // routing key.
    if (auto r = client.CreateQueue(q.name, c.exchange, q.name); !r) {
      return Fail("failed to create a queue",
                  {{"err", r.error()}, {"queue", q.name}, {"exchange", c.exchange}, {"routekey", q.name}});
    }
    base::log::Info("created", {{"queue", q.name}});
    auto got = client.GetQueue(q.name);
    if (!got) return Fail("failed to get a queue", {{"err", got.error()}, {"queue", q.name}, {"exchange", c.exchange}});
    base::log::Info("got",
                    {{"queue", got->name}, {"type", got->type}, {"durable", got->durable}, {"state", got->state}});
    // Counts a queue only once it has been both created and read back.
    progress.Add(1);
  }
  return base::program::ExitStatus::kSuccess;
}

}  // namespace

base::program::Command ImportCommand(const Env& env) {
  auto c = std::make_shared<importCommand>();
  return {
      .name = "import",
      .synopsis = "import queue informations",
      .usage = "import -path path/to/export.json\n  Import queue informations.\n",
      .set_flags =
          [c](base::flag::FlagSet& f) {
            // f.Var takes no default, unlike StringVar, so the path is cleared here; otherwise one
            // left from an earlier registration would satisfy the required check.
            c->pathFlag = {};
            f.Var(&c->pathFlag, "path", "path to export.json");
            f.StringVar(&c->exchange, "exchange", "morva", "exchange name");
            f.StringVar(&c->excType, "excType", "direct", "exchange type");
            f.SetChoices("excType", ExchangeTypes());
          },
      .required = [c] { return base::program::MissingIf(c->pathFlag.Abs.empty(), "required path"); },
      .run = [c, &env](const base::program::Call&) { return Import(env, *c); },
  };
}

}  // namespace tools::cmd::wharfie
