// wharfie: administers the RabbitMQ broker of the server: exchanges and
// queues, export and import of the queue list, and test job messages.
#include "base/http/url.h"
#include "base/log/log.h"
#include "base/program/program.h"
#include "server/api/queue/client.h"
#include "tools/cmd/wharfie/program.h"
#include "tools/config/message_queue.h"

int main(int argc, char** argv) {
  using namespace tools::cmd;
  // Declared before the program because its commands keep a reference to it; client and settings
  // are filled in by prepare.
  wharfie::Env env;
  auto program = wharfie::MakeProgram(env);
  // Must succeed before a command uses env: the commands dereference env.client without testing
  // it.
  program.prepare = [&env](const base::program::TopFlags&) -> base::Result<void> {
    auto settings = tools::config::ReadMessageQueue();
    if (!settings) return base::Fail(base::Wrap("failed to set", settings.error()));
    if (auto r = settings->ParseURL(); !r) return base::Fail(base::Wrap("failed to parse url", r.error()));
    base::log::Debug("message-queue config", {{"url", base::http::Redacted(settings->URL)},
                                              {"host", settings->rabbitmq.Host},
                                              {"username", settings->rabbitmq.User}});
    auto client = server::api::queue::NewAdminClient(*settings);
    if (!client) return base::Fail(base::Wrap("failed to create client", client.error()));
    // env is assigned only after every step that can fail, so an error leaves it as it was. The
    // settings are moved last because creating the client still reads them.
    env.settings = std::move(*settings);
    env.client = std::move(*client);
    return {};
  };
  return base::program::Run(argc, argv, program);
}
