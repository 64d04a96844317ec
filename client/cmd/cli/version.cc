/*
 * Builds the version command, which asks the server for its component versions and prints them.
 * The reply of a GET on /status/version is decoded into VersionResponse through its JsonFields
 * table, and a failed call ends with an error record instead of output.
 */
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

  // Ties each JSON key to the member that holds it; a new version needs both a member and a row
  // here.
  static const base::json::Fields<VersionResponse>& JsonFields() {
    using R = VersionResponse;
    // Built once, on the first call, and kept for the whole run, which makes returning a reference
    // valid.
    static const base::json::Fields<R> kFields("cli.VersionResponse",
                                               {{"morvaVersion", &R::morvaVersion},
                                                {"serverVersion", &R::serverVersion},
                                                {"idFederationClientVersion", &R::idFederationClientVersion},
                                                {"mongoDBVersion", &R::mongoDBVersion},
                                                {"rabbitMQVersion", &R::rabbitMQVersion}});
    return kFields;
  }
};

}  // namespace

base::program::Command VersionCommand(const Env& env) {
  return {
      .name = "version",
      .synopsis = "handle version api",
      .usage = "version:\n  Get the server version.\n",
      .run =
          [&env](const Call& call) {
            // The template argument selects the type the reply is decoded into.
            auto v = env.client->Call<VersionResponse>(call.ctx, "GET", "/status/version");
            if (!v) return Fail("failed to get version", {{"err", v.error()}});
            prettyPrint(*v, call.out);
            return ExitStatus::kSuccess;
          },
  };
}

}  // namespace client::cmd::cli
