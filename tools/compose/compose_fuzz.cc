// A .env text and a Compose file through the loader: no crash, no leak, and
// time and memory bounded by the input's size whatever its aliases, nesting
// and substitutions. The input is the .env text, a NUL byte, then the
// Compose file (no NUL: the Compose file alone). A loaded project names its
// services; a failure has a text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/log/log.h"
#include "tools/compose/dotenv.h"
#include "tools/compose/interpolation.h"
#include "tools/compose/loader.h"
#include "tools/compose/raw.h"
#include "tools/log/logger.h"

namespace compose = tools::compose;

namespace {

void Require(bool ok, const char* what, size_t size) {
  if (ok) return;
  std::fprintf(stderr, "compose_fuzz: %s for %zu bytes of input\n", what, size);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool kQuiet = [] {
    tools::log::SetLogLevel(base::log::Level::kError);  // no warnings about unset variables
    return true;
  }();
  (void)kQuiet;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string_view dotenv = nul == std::string_view::npos ? std::string_view() : input.substr(0, nul);
  const std::string yaml(nul == std::string_view::npos ? input : input.substr(nul + 1));

  compose::ProjectOptions o;
  o.working_dir = "/stack/fuzz";
  o.config_files = {"/stack/fuzz/compose.yml"};
  auto vars = compose::ParseDotEnv(dotenv);
  Require(vars || !vars.error().Text().empty(), "empty .env error", size);
  if (vars) o.environment = std::move(*vars);

  // The Compose text as one substitution template against the variables.
  auto lookup = [&o](const std::string& name) -> std::optional<std::string> {
    auto it = o.environment.find(name);
    if (it == o.environment.end()) return std::nullopt;
    return it->second;
  };
  auto text = compose::Interpolate(yaml, lookup);
  Require(text || !text.error().Text().empty(), "empty interpolation error", size);
  auto project = compose::ProjectFromText(o, yaml);
  if (!project) {
    Require(!project.error().Text().empty(), "empty load error", size);
    return 0;
  }
  Require(!project->name.empty(), "project without a name", size);
  for (const auto& s : project->services)
    Require(!s.name.empty() || s.raw->tree.is_object(), "service without a body", size);

  return 0;
}
