// The skeleton of the directory commands: -method and -data, "required
// data" without data, and the logging of a failed operation.
#pragma once

#include <source_location>
#include <string>
#include <utility>
#include <vector>

#include "client/cmd/cli/command.h"
#include "client/cmd/cli/request_body.h"

namespace client::cmd::cli {

class DataCommand : public Command {
 public:
  DataCommand(const Env& env, std::string default_method = "get")
      : Command(env), default_method_(std::move(default_method)) {}

  void SetFlags(base::flag::FlagSet& f) override {
    f.StringVar(&method_, "method", default_method_, "http method");
    f.StringVar(&data_, "data", "", "request body");
    f.SetChoices("method", Methods());
  }

  // An empty -data: "required data" and the usage (status 2); otherwise the
  // command's flow. Methods are compared exactly; one the flow does not act
  // on does nothing (status 0).
  ExitStatus Execute(const base::Context& ctx, base::flag::FlagSet& f) override {
    if (!ResolveData(ctx, data_)) return ExitStatus::kUsageError;
    if (data_.empty()) return MissingFlags(f, "required data");
    return Run(ctx);
  }

 protected:
  virtual ExitStatus Run(const base::Context& ctx) = 0;
  // The methods the flow acts on, offered by shell completion.
  virtual std::vector<std::string> Methods() const { return {default_method_}; }

  // Logs message with the attributes and err; status 1.
  static ExitStatus Failed(std::string_view message, const base::Error& err, std::vector<base::log::Attr> attrs = {},
                           std::source_location loc = std::source_location::current()) {
    attrs.push_back({"err", err});
    base::log::Default().Log(base::log::Level::kError, message, std::move(attrs), loc);
    return ExitStatus::kFailure;
  }

  std::string method_;
  std::string data_;

 private:
  std::string default_method_;
};

}  // namespace client::cmd::cli
