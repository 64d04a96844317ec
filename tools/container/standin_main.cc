// docker-engine-standin: the tests' stand-in Docker Engine as a program,
// for trying kestrap by hand and for its benchmark.
//   docker-engine-standin --socket PATH [--container NAME=LOGPATH]...
// Prints "listening on unix://PATH" and serves until SIGINT or SIGTERM.
#include <signal.h>

#include <iostream>
#include <string>

#include "tools/container/engine_standin.h"

int main(int argc, char** argv) {
  std::string socket;
  tools::container::testing::EngineStandin engine;
  int n = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i], value = argv[i + 1];
    if (flag == "--socket") {
      socket = value;
    } else if (flag == "--container" && value.find('=') != std::string::npos) {
      const std::string name = value.substr(0, value.find('='));
      engine.AddContainer(name, {"standin" + std::to_string(++n), value.substr(value.find('=') + 1)});
    } else {
      std::cerr << "usage: docker-engine-standin --socket PATH [--container NAME=LOGPATH]...\n";
      return 2;
    }
  }
  if (socket.empty() || argc % 2 == 0) {
    std::cerr << "usage: docker-engine-standin --socket PATH [--container NAME=LOGPATH]...\n";
    return 2;
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  engine.ListenUnix(socket);
  std::cout << "listening on unix://" << socket << std::endl;
  int sig = 0;
  sigwait(&set, &sig);
  engine.Stop();
  return 0;
}
