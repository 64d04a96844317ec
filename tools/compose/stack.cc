#include "tools/compose/stack.h"

namespace tools::compose {

base::Result<Stack> NewStack(const base::Context& ctx, const config::Deployment& settings,
                             const std::string& composeDir, const std::string& composeFile) {
  auto project = NewProject(ctx, composeDir, composeFile);
  if (!project) return base::Fail(base::Wrap("failed to create project", project.error()));
  return Stack{std::move(*project), composeDir, composeFile, settings};
}

}  // namespace tools::compose
