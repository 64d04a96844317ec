/*
 * Uploads a CSV file as a streamed multipart form together with its entry type and operation, and
 * fetches the generated passwords of a batch by its id.
 */
#include "client/api/csv.h"

#include "client/api/form.h"
#include "server/api/handler/csv.h"
#include "server/api/handler/entry.h"
#include "server/core/csvop/operation.h"
#include "server/core/entry/type.h"

namespace client::api {

using server::api::handler::CSVPasswordsRequest;
using server::api::handler::LDAPEntryCSVResponse;

base::Result<LDAPEntryCSVResponse> UploadCSV(const base::Context& ctx, Client& c,
                                             const server::core::entry::Type& entry_type,
                                             const server::core::csvop::Operation& op, const std::string& file_path) {
  // A file that fails this check ends the upload before any request is made.
  if (auto r = CheckFormFile(file_path); !r) return base::Fail(base::Wrap("failed to upload CSV", r.error()));
  // The form is handed over as a callable holding the path, because the client runs it again for
  // each attempt.
  auto form = FileForm({{{"type", entry_type.value}, {"operation", op.value}}, false, file_path});
  auto answer = c.RequestMultipartStream(ctx, "POST", c.GetURL("/p/ldap/management/csv/upload"), form);
  if (!answer) return base::Fail(base::Wrap("failed to upload CSV", answer.error()));
  return DecodeAnswer<LDAPEntryCSVResponse>(std::move(answer));
}

base::Result<std::string> DownloadCSVPasswords(const base::Context& ctx, Client& c, const std::string& csv_id,
                                               const server::api::handler::ResponseFormat& format) {
  auto body = NewRequestBody(CSVPasswordsRequest{csv_id, format});
  if (!body) return base::Fail(body.error());
  // The parameters travel in the body of the GET, not in its URL, and the answer is returned as it
  // came, without decoding.
  return c.Send(ctx, "GET", c.GetURL("/p/ldap/management/csv/upload/passwords"), std::move(*body),
                "failed to create request", "failed to download the generated passwords");
}

}  // namespace client::api
