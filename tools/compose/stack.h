// The compose stack of the deployment: its loaded project, where it lives,
// and the deployment settings.
#pragma once

#include <string>

#include "base/core/context.h"
#include "base/core/error.h"
#include "tools/compose/project.h"
#include "tools/config/deployment.h"

namespace tools::compose {

struct Stack {
  Project project;
  std::string composeDir;
  std::string composeFile;
  config::Deployment settings;
};

// NewProject, then the stack. Fails with "failed to create project: <reason>".
base::Result<Stack> NewStack(const base::Context& ctx, const config::Deployment& settings,
                             const std::string& composeDir, const std::string& composeFile);

}  // namespace tools::compose
