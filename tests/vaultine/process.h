// Runs a built program as a user would and collects what it printed.
#pragma once

#include <string>
#include <vector>

namespace tests::vaultine {

struct RunResult {
  int status = -1;  // exit status; 128 + signal number when killed
  std::string out;
  std::string err;
};

// Runs argv[0] with the given arguments, standard input from /dev/null.
// `env` entries ("NAME=value") are added to the inherited environment.
RunResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

}  // namespace tests::vaultine
