// morva-sandbox: a stand-in morva server on loopback for trying the clients
// and for their integration tests. Prints "listening on HOST:PORT" as its
// first line, then serves until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "base/flag/flag.h"
#include "sandbox/config.h"
#include "sandbox/sandbox.h"

int main(int argc, char** argv) {
  // Signals are taken synchronously below; block them before any thread starts.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> args(argv + 1, argv + argc);
  auto config = sandbox::ParseConfig(
      args,
      [](const std::string& name) -> std::optional<std::string> {
        const char* v = std::getenv(name.c_str());
        return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
      },
      std::cerr);
  if (!config) {
    if (config.error().Is(base::flag::kErrHelp)) return 0;
    if (!config.error().Is(base::flag::kErrParse)) std::cerr << "morva-sandbox: " << config.error().Text() << "\n";
    return 2;
  }
  std::string host = config->server.host;
  auto sb = sandbox::Sandbox::Start(*std::move(config));
  if (!sb) {
    std::cerr << "morva-sandbox: " << sb.error().Text() << "\n";
    return 1;
  }
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  std::cout << "listening on " << host << ":" << (*sb)->Port() << std::endl;

  int sig = 0;
  sigwait(&stop_signals, &sig);
  std::cerr << "morva-sandbox: stopping on signal " << sig << "\n";
  (*sb)->Stop();
  return 0;
}
