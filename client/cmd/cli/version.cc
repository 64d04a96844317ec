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

class versionCommand : public base::subcommands::Command {
 public:
  std::string Name() const override { return "version"; }
  std::string Synopsis() const override { return "handle version api"; }
  std::string Usage() const override { return "version:\n  Get the server version.\n"; }
  void SetFlags(base::flag::FlagSet&) override {}
  ExitStatus Execute(const base::Context& ctx, base::flag::FlagSet&, const std::vector<std::any>& extra) override {
    auto v = clientOf(extra).Call<VersionResponse>(ctx, "GET", "/status/version");
    if (!v) {
      base::log::Error("failed to get version", {{"err", v.error()}});
      return ExitStatus::kFailure;
    }
    prettyPrint(*v);
    return ExitStatus::kSuccess;
  }
};

}  // namespace

std::shared_ptr<base::subcommands::Command> newVersionCommand() { return std::make_shared<versionCommand>(); }

}  // namespace client::cmd::cli
