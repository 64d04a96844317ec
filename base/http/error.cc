/*
 * Builds the errors for a failed exchange and reads them back. Both builders attach a
 * TransportError to the message text. KindOf and BodyErrorOf recover it through Error::As, so
 * callers can branch on the kind without parsing text.
 */
#include "base/http/error.h"

#include "base/gotext/strconv.h"
#include "base/http/url.h"

namespace base::http {

std::string MethodOp(std::string_view method) {
  if (method.empty()) return "Get";
  std::string op(1, method[0]);
  for (char c : method.substr(1)) op += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return op;
}

Error NewTransportError(std::string_view method, std::string_view url, ErrorKind kind, std::string_view cause_text,
                        std::optional<Error> cause, std::optional<Response> response) {
  std::string text = MethodOp(method) + " " + Quote(MaskPassword(url, "***")) + ": ";
  // A given cause takes precedence: its text is used and cause_text is ignored.
  text += cause ? std::string_view(cause->Text()) : cause_text;
  TransportError payload{kind, std::move(response)};
  if (cause) return Error::WithPayload(std::move(text), std::move(payload), *cause);
  return Error::WithPayload(std::move(text), std::move(payload));
}

Error AnswerError(Response resp) {
  // Copied before resp is moved into the payload, since the text and the cause both still need it.
  Error body = *resp.body_error;
  return Error::WithPayload(body.Text(), TransportError{ErrorKind::kAnswer, std::move(resp)}, body);
}

const Error* BodyErrorOf(const Error& err) {
  const TransportError* t = err.As<TransportError>();
  if (t == nullptr || t->kind != ErrorKind::kAnswer || !t->response || !t->response->body_error) return nullptr;
  return &*t->response->body_error;
}

ErrorKind KindOf(const Error& err) {
  const TransportError* t = err.As<TransportError>();
  // kOther therefore does not prove that err carries a TransportError.
  return t ? t->kind : ErrorKind::kOther;
}

}  // namespace base::http
