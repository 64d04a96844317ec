// Shared set-up of the morva-cli black-box tests: a sandbox per test and the
// environment that points morva-cli at it, with fast retries.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/process.h"
#include "tests/support/sandbox_process.h"

namespace tests {

using support::Env;
using support::RunResult;

class CliTest : public ::testing::Test {
 protected:
  // Sandbox options of the test; the default needs no credentials.
  virtual support::SandboxOptions Options() {
    support::SandboxOptions o;
    o.args = {"--auth", "none"};
    return o;
  }

  void SetUp() override {
    sandbox_ = std::make_unique<support::SandboxProcess>(Options());
    ASSERT_TRUE(sandbox_->Ok());
    env_ = sandbox_->ClientEnv();
    env_["CLIENT_RETRY_WAIT_MIN"] = "1ms";
    env_["CLIENT_RETRY_WAIT_MAX"] = "4ms";
  }

  RunResult Cli(std::vector<std::string> args, Env extra = {}) {
    Env env = env_;
    for (auto& [k, v] : extra) env[k] = v;
    return support::Run("morva-cli", std::move(args), env);
  }

  // The requests the sandbox received on `path`, in order.
  std::vector<nlohmann::json> RequestsTo(const std::string& path) {
    std::vector<nlohmann::json> out;
    for (auto& r : sandbox_->Requests()) {
      if (r["path"] == path) out.push_back(r);
    }
    return out;
  }

  // The paths of every request received, in order ("POST /p/history").
  std::vector<std::string> RequestLines() {
    std::vector<std::string> out;
    for (auto& r : sandbox_->Requests()) {
      out.push_back(r["method"].get<std::string>() + " " + r["path"].get<std::string>());
    }
    return out;
  }

  std::unique_ptr<support::SandboxProcess> sandbox_;
  Env env_;
};

}  // namespace tests
