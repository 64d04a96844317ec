/*
 * Turns a failed HTTP answer into a base::Error whose text shows the status and message and whose
 * ClientError payload keeps both readable to callers.
 */
#include "client/api/client_error.h"

#include <map>

#include "base/log/log.h"

namespace client::api {

base::Error NewClientError(int status, std::string message) {
  std::string text = "got " + std::to_string(status) + " error: " + message;
  // The text is built before this line because message is moved into the payload here.
  return base::Error::WithPayload(std::move(text), ClientError{status, std::move(message)});
}

std::string MessageOf(const std::map<std::string, base::json::Any>& object) {
  auto it = object.find("message");
  // A JSON null counts as absent; otherwise it would be marshalled and shown as text.
  if (it == object.end() || it->second.IsNull()) return "";
  if (const std::string* s = it->second.AsString()) return *s;
  return base::json::Marshal(it->second, false);
}

base::Error NewClientErrorFromBody(std::string_view body, int status) {
  std::map<std::string, base::json::Any> object;
  if (auto r = base::json::Unmarshal(body, object); !r) {
    base::log::Error("failed to unmarshal error body", {{"err", r.error()}});
    return NewClientError(status, "");
  }
  return NewClientError(status, MessageOf(object));
}

}  // namespace client::api
