#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/print.h"

namespace client::cmd::cli {

namespace {

// The server's component versions.
struct VersionResponse {
  std::string morvaVersion;
  std::string serverVersion;
  std::string idFederationClientVersion;
  std::string mongoDBVersion;
  std::string rabbitMQVersion;

  static const base::json::Fields<VersionResponse>& JsonFields() {
    using R = VersionResponse;
    static const base::json::Fields<R> f("cli.VersionResponse",
                                         {{"morvaVersion", &R::morvaVersion},
                                          {"serverVersion", &R::serverVersion},
                                          {"idFederationClientVersion", &R::idFederationClientVersion},
                                          {"mongoDBVersion", &R::mongoDBVersion},
                                          {"rabbitMQVersion", &R::rabbitMQVersion}});
    return f;
  }
};

class versionCommand : public Command {
 public:
  using Command::Command;
  std::string Name() const override { return "version"; }
  std::string Synopsis() const override { return "handle version api"; }
  std::string Usage() const override { return "version:\n  Get the server version.\n"; }
  void SetFlags(base::flag::FlagSet&) override {}
  ExitStatus Execute(const base::Context& ctx, base::flag::FlagSet&) override {
    auto v = client().Call<VersionResponse>(ctx, "GET", "/status/version");
    if (!v) {
      base::log::Error("failed to get version", {{"err", v.error()}});
      return ExitStatus::kFailure;
    }
    prettyPrint(*v);
    return ExitStatus::kSuccess;
  }
};

}  // namespace

std::shared_ptr<Command> NewVersionCommand(const Env& env) { return std::make_shared<versionCommand>(env); }

}  // namespace client::cmd::cli
