// API operations of CSV batches: the upload and its generated passwords.
#pragma once

#include <string>

#include "base/core/context.h"
#include "base/core/error.h"
#include "client/api/client.h"

namespace server::api::handler {
// Declared only, which is enough for the signatures below. Code that calls these functions needs
// the full definitions from the server headers.
struct LDAPEntryCSVResponse;
struct ResponseFormat;
}  // namespace server::api::handler
namespace server::core::entry {
struct Type;
}  // namespace server::core::entry
namespace server::core::csvop {
struct Operation;
}  // namespace server::core::csvop

namespace client::api {

// The file is named by path and read while the form is sent, so it must stay unchanged until the
// call returns.
base::Result<server::api::handler::LDAPEntryCSVResponse> UploadCSV(const base::Context& ctx, Client& c,
                                                                   const server::core::entry::Type& entry_type,
                                                                   const server::core::csvop::Operation& op,
                                                                   const std::string& file_path);
// The result is the answer's body as text, whichever format is asked for.
base::Result<std::string> DownloadCSVPasswords(const base::Context& ctx, Client& c, const std::string& csv_id,
                                               const server::api::handler::ResponseFormat& format);

}  // namespace client::api
