#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/core/error.h"
#include "base/json/json.h"

namespace client::api {

// The error of an HTTP error answer: "got %d error: %s".
struct ClientError {
  int StatusCode = 0;
  std::string Message;
};

base::Error NewClientError(int status, std::string message);

// A ClientError from an error answer's body: the text of its "message"
// member. A body that is not a JSON object logs "failed to unmarshal error
// body" and gives an empty message.
base::Error NewClientErrorFromBody(std::string_view body, int status);

// The text shown for an error body's "message" member: the text itself, or
// for any other JSON value its compact JSON; "" when absent.
std::string MessageOf(const std::map<std::string, base::json::Any>& object);

}  // namespace client::api
