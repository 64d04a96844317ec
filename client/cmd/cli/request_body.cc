/*
 * Resolves a -data value to the body it stands for and logs a failure to read it.
 */
#include "client/cmd/cli/request_body.h"

#include <utility>

#include "base/fs/read.h"
#include "base/log/log.h"

namespace client::cmd::cli {

base::Result<std::string> ReadRequestBody(const base::Context& ctx, std::string_view value) {
  const base::fs::SizeCap cap{kMaxRequestBody, "request body"};
  // Must precede the '@' test: there "-" would pass as the body itself, and "@-" would name a file
  // called "-". Such a file is still reachable as "@./-".
  if (value == "-" || value == "@-") return base::fs::ReadStdin(ctx, cap);
  if (!value.starts_with('@')) return std::string(value);
  return base::fs::ReadFileOrPipe(ctx, std::string(value.substr(1)), cap);
}

bool ResolveData(const base::Context& ctx, std::string& data) {
  auto body = ReadRequestBody(ctx, data);
  if (!body) {
    base::log::Error("invalid data", {{"err", body.error()}});
    return false;
  }
  data = *std::move(body);
  return true;
}

}  // namespace client::cmd::cli
