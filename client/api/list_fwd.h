// The records a list operation takes, declared only: headers of operations
// name them, the units that build a request include their definitions
// (client/api/list.h).
#pragma once

namespace server::core::query {
class Query;
}  // namespace server::core::query
namespace server::core::sort {
struct Option;
}  // namespace server::core::sort
