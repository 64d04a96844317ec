// What a loaded Compose project holds as written: the document trees
// behind ServiceConfig::raw and ProjectModel::raw.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "base/core/error.h"
#include "tools/compose/loader.h"

namespace tools::compose {

struct RawDocument {
  nlohmann::ordered_json tree;
};

// The YAML text as a document tree: scalars as strings, null as null,
// merge keys (<<) applied, duplicate keys rejected.
base::Result<nlohmann::ordered_json> ParseYAML(const std::string& text);

}  // namespace tools::compose
