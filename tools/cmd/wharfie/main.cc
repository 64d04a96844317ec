// wharfie: administers the RabbitMQ broker of the server: exchanges and
// queues, export and import of the queue list, and test job messages.
#include "base/http/url.h"
#include "base/log/log.h"
#include "server/api/queue/client.h"
#include "tools/cmd/frame.h"
#include "tools/cmd/wharfie/program.h"
#include "tools/config/message_queue.h"
#include "tools/log/logger.h"

int main(int argc, char** argv) {
  using namespace tools::cmd;
  auto env = std::make_shared<wharfie::Env>();
  return RunTool(
      argc, argv, [&env](base::subcommands::Commander& c) { wharfie::RegisterCommands(c, env); },
      [&env](bool asks_for_help) {
        if (asks_for_help) return;
        auto settings = tools::config::ReadMessageQueue();
        if (!settings) tools::log::ErrorExit(base::Wrap("failed to set", settings.error()));
        if (auto r = settings->ParseURL(); !r) tools::log::ErrorExit(base::Wrap("failed to parse url", r.error()));
        base::log::Debug("message-queue config", {{"url", base::http::Redacted(settings->URL)},
                                                  {"host", settings->rabbitmq.Host},
                                                  {"username", settings->rabbitmq.User}});
        auto client = server::api::queue::NewAdminClient(*settings);
        if (!client) tools::log::ErrorExit(base::Wrap("failed to create client", client.error()));
        env->settings = std::move(*settings);
        env->client = std::move(*client);
      });
}
