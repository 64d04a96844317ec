/*
 * Talks to the RabbitMQ management API in two layers. AdminAPI::Send makes every request, adds the
 * stored authorization and turns the answer into a body or an error. ManagementClient builds the
 * paths and JSON records on top of it, and most of its methods prefix an error with the step that
 * failed. Calls of several steps stop at the first failure and undo nothing, so a queue can be
 * left declared but unbound.
 */
#include "server/api/queue/client.h"

#include <mutex>

#include "base/http/basic_auth.h"
#include "base/http/redirect.h"
#include "base/http/url.h"

namespace server::api::queue {

namespace {

// The error a status of 400 or above stands for: "Error %d (%s): %s" with
// the body's error and reason.
base::Error StatusError(int status, std::string_view body) {
  ErrorResponse rme;
  std::string trimmed(body);
  // For a body of blanks alone find_first_not_of returns npos, and erase then clears the whole
  // string, which leads to the "EOF" case below.
  trimmed.erase(0, trimmed.find_first_not_of(" \t\r\n"));
  base::Result<void> decoded = trimmed.empty() ? base::Fail("EOF") : base::json::Unmarshal(body, rme);
  if (!decoded) {
    std::string why = decoded.error().Text();
    // Go's stream decoder calls a document that is cut short "unexpected EOF", and an empty one
    // "EOF"; the messages keep to those words.
    if (why == "unexpected end of JSON input") why = "unexpected EOF";
    // Replaces the whole record, so members decoded before the failure are lost. An empty body
    // with status 502 ends as "Error 502 (Error 502 from RabbitMQ: EOF): ".
    rme = ErrorResponse{"Error " + std::to_string(status) + " from RabbitMQ: " + why, ""};
  }
  return base::Error("Error " + std::to_string(status) + " (" + rme.error + "): " + rme.reason);
}

}  // namespace

std::string Segment(std::string_view name) {
  // Escaping leaves dots alone, so these two names are handled here. Only a whole segment of dots
  // has a meaning in a path; a name such as "a..b" needs nothing special.
  if (name == ".") return "%2E";
  if (name == "..") return "%2E%2E";
  return base::http::PathEscape(name);
}

// Held through a shared_ptr, so copies of an AdminAPI share one flag and one HTTP client. A
// once_flag as a direct member would make the class impossible to copy.
struct AdminAPI::LazyClient {
  std::once_flag once;
  std::unique_ptr<base::http::Client> client;
};

AdminAPI::AdminAPI(std::string url, std::string user, config::Secret passwd)
    : url_(std::move(url)),
      authorization_(base::http::BasicAuthorization(user, passwd.String())),
      http_(std::make_shared<LazyClient>()) {}

const base::http::Client& AdminAPI::HTTP() const {
  // Concurrent first requests build a single client, and the others wait for it. If the
  // construction throws, the flag stays unset and the next call tries again.
  std::call_once(http_->once, [this] { http_->client = std::make_unique<base::http::Client>(); });
  return *http_->client;
}

base::Result<std::string> AdminAPI::Send(std::string_view method, std::string_view path, std::string body) const {
  base::http::Request req;
  req.method = std::string(method);
  req.url = url_ + "/api/" + std::string(path);
  req.headers.Set("Authorization", authorization_);
  req.headers.Set("Connection", "close");
  // The basic credentials never follow a redirect to another place.
  req.check_redirect = base::http::SameOriginOnly(req.url);
  // The status tells more than a broken body: it is looked at first.
  req.partial_body = true;
  if (method != "GET") {
    req.headers.Set("Content-Type", "application/json");
    // The length must be taken before the next line moves the body away. A DELETE passes an empty
    // body and so sends a length of 0.
    req.content_length = static_cast<int64_t>(body.size());
    req.body = base::http::BytesBody(std::move(body));
  }
  auto res = HTTP().Do(req);
  if (!res) return base::Fail(res.error());
  if (res->status == 401) return base::Fail("Error: API responded with a 401 Unauthorized");
  // Has to come before the general check for 400 and above, which would turn a missing object into
  // an error. For the other methods a 404 stays an error.
  if (res->status == 404 && method == "DELETE") return std::string();
  if (res->status >= 400) return base::Fail(StatusError(res->status, res->body));
  // Reached only with a status below 400: there an incomplete body is a failure, since callers
  // would decode it.
  if (res->body_error) return base::Fail(*res->body_error);
  return std::move(res->body);
}

base::Result<void> AdminAPI::Put(std::string_view path, std::string body) const {
  auto r = Send("PUT", path, std::move(body));
  if (!r) return base::Fail(r.error());
  return {};
}

base::Result<void> AdminAPI::Post(std::string_view path, std::string body) const {
  auto r = Send("POST", path, std::move(body));
  if (!r) return base::Fail(r.error());
  return {};
}

base::Result<void> AdminAPI::Delete(std::string_view path) const {
  auto r = Send("DELETE", path, "");
  if (!r) return base::Fail(r.error());
  return {};
}

std::string ManagementClient::Path(std::string_view kind, std::string_view name) const {
  // With the virtual host "/", the kind "queues" and the name "a/b" this gives "queues/%2F/a%2Fb".
  // The kind is not escaped, so callers pass fixed words.
  return std::string(kind) + "/" + base::http::PathEscape(vhost) + "/" + Segment(name);
}

base::Result<ExchangeAndBindingInfo> ManagementClient::GetExchange(std::string_view name) const {
  ExchangeAndBindingInfo out;
  if (auto r = raw.Get(Path("exchanges", name), out.exchange); !r) {
    return base::Fail(base::Wrap("failed to get exchange", r.error()));
  }
  // A second request, so the exchange can change in between and the two halves need not show the
  // same moment.
  if (auto r = raw.Get(Path("exchanges", name) + "/bindings/source", out.bindings); !r) {
    return base::Fail(base::Wrap("failed to list bindings", r.error()));
  }
  return out;
}

base::Result<void> ManagementClient::CreateExchange(std::string_view name, std::string_view type) const {
  ExchangeSettings settings{.type = std::string(type), .durable = true, .arguments = {}};
  if (auto r = raw.Put(Path("exchanges", name), base::json::Marshal(settings, true)); !r) {
    return base::Fail(base::Wrap("failed to declare exchange", r.error()));
  }
  return {};
}

base::Result<void> ManagementClient::DeleteExchange(std::string_view name) const {
  std::vector<BindingInfo> bindings;
  // The bindings are read first, because they vanish together with the exchange and nothing would
  // then tell which queues to delete. A 404 is an error for this GET, so an exchange that does not
  // exist fails here.
  if (auto r = raw.Get(Path("exchanges", name) + "/bindings/source", bindings); !r) {
    return base::Fail(base::Wrap("failed to list bindings", r.error()));
  }
  for (const BindingInfo& b : bindings) {
    // A binding to another exchange names that exchange, not a queue: a
    // queue that happens to share its name is not this exchange's to delete.
    if (b.destination_type != "queue") continue;
    // A queue with two bindings to the exchange is listed twice. Its second deletion meets a 404,
    // which Send counts as success.
    if (auto r = raw.Delete(Path("queues", b.destination) + "?"); !r) {
      return base::Fail(base::Wrap("failed to delete a queue", r.error()));
    }
  }
  if (auto r = raw.Delete(Path("exchanges", name)); !r) {
    return base::Fail(base::Wrap("failed to delete an exchange", r.error()));
  }
  return {};
}

base::Result<void> ManagementClient::CreateQueue(std::string_view queue, std::string_view exchange,
                                                 std::string_view routing_key) const {
  QueueSettings settings{.type = {}, .durable = true, .arguments = {}};
  if (!settings.type.empty()) settings.arguments["x-queue-type"] = settings.type;
  if (auto r = raw.Put(Path("queues", queue), base::json::Marshal(settings, true)); !r) {
    return base::Fail(base::Wrap("failed to declare queue", r.error()));
  }
  // The queue is declared before this because a binding needs both ends to exist. The exchange is
  // not created here and must already be there.
  BindingInfo binding{.source = std::string(exchange),
                      .vhost = vhost,
                      .destination = std::string(queue),
                      .destination_type = "queue",
                      .routing_key = std::string(routing_key.empty() ? queue : routing_key),
                      .arguments = Any(std::map<std::string, Any>{}),
                      .properties_key = {}};
  // The path names the source exchange after "e" and the destination queue after "q". Exchange "x"
  // and queue "jobs" on "/" give "bindings/%2F/e/x/q/jobs".
  const std::string bindings =
      "bindings/" + base::http::PathEscape(vhost) + "/e/" + Segment(exchange) + "/q/" + Segment(queue);
  if (auto r = raw.Post(bindings, base::json::Marshal(binding, true)); !r) {
    return base::Fail(base::Wrap("failed to bind the queue and exchange", r.error()));
  }
  return {};
}

base::Result<void> ManagementClient::DeleteQueue(std::string_view queue, std::string_view exchange) const {
  const std::string binding =
      "bindings/" + base::http::PathEscape(vhost) + "/e/" + Segment(exchange) + "/q/" + Segment(queue) + "/~";
  // A missing binding does not stop the deletion of the queue, and a repeated call after a partial
  // failure can still finish.
  if (auto r = raw.Delete(binding); !r) return base::Fail(base::Wrap("failed to delete a binding", r.error()));
  if (auto r = raw.Delete(Path("queues", queue) + "?"); !r) {
    return base::Fail(base::Wrap("failed to delete a queue", r.error()));
  }
  return {};
}

base::Result<std::vector<QueueInfo>> ManagementClient::ListQueues() const {
  std::vector<QueueInfo> out;
  // Lists the queues of this client's virtual host only. The error goes up without a prefix, as in
  // GetQueue.
  if (auto r = raw.Get("queues/" + base::http::PathEscape(vhost), out); !r) return base::Fail(r.error());
  return out;
}

base::Result<QueueInfo> ManagementClient::GetQueue(std::string_view name) const {
  QueueInfo out;
  if (auto r = raw.Get(Path("queues", name), out); !r) return base::Fail(r.error());
  return out;
}

// A false result does not mean that the URL is bad, only that the general parser has to decide.
bool IsPlainHostURL(std::string_view url) {
  constexpr std::string_view kScheme = "http://";
  if (!url.starts_with(kScheme)) return false;
  url.remove_prefix(kScheme.size());
  const size_t colon = url.rfind(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view host = url.substr(0, colon);
  const std::string_view port = url.substr(colon + 1);
  // Five digits keep number at 99999 or less, far from overflowing an int. Refusing a leading zero
  // also rules out port 0.
  if (port.empty() || port.size() > 5 || port[0] == '0') return false;
  int number = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  if (number > 65535 || host.empty()) return false;
  // A dotted quad of decimal numbers up to 255 without leading zeros.
  int parts = 0;
  bool quad = true;
  // Stops at the first part that is no decimal number up to 255, or after the last part.
  // "1.2.3.4.5" passes every part but counts five, so it is no quad.
  for (size_t start = 0; quad;) {
    const size_t dot = host.find('.', start);
    const std::string_view part = host.substr(start, dot == std::string_view::npos ? dot : dot - start);
    // The order matters: std::stoi runs only on one to three digits, so it can neither throw nor
    // overflow.
    quad = !part.empty() && part.size() <= 3 && (part.size() == 1 || part[0] != '0') &&
           part.find_first_not_of("0123456789") == std::string_view::npos && std::stoi(std::string(part)) <= 255;
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (quad && parts == 4) return true;
  // A name: a letter that no number (decimal, octal or hexadecimal) holds
  // makes sure that no part of it reads as one.
  if (host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_") !=
      std::string_view::npos) {
    return false;
  }
  // The list leaves out a to f and x, which hexadecimal numbers use. "rabbit" passes by its r,
  // while "cafe" or "0x1f" returns false and goes to the general parser.
  return host.find_first_of("ghijklmnopqrstuvwyzGHIJKLMNOPQRSTUVWYZ_") != std::string_view::npos;
}

base::Result<ManagementClient> NewAdminClient(const config::MessageQueue& settings) {
  // The URL is checked by the general parser only when it is not the plain
  // form that ParseURL of the settings writes for an ordinary host: that
  // parser lives in the HTTP library, which commands of the AMQP side never
  // load otherwise.
  if (!IsPlainHostURL(settings.URL)) {
    // Only the verdict of the parser is used; the client gets settings.URL as it was written in
    // either case.
    if (auto u = base::http::ParseURL(settings.URL); !u) return base::Fail(u.error());
  }
  return ManagementClient(AdminAPI(settings.URL, settings.rabbitmq.User, settings.rabbitmq.Passwd), "/");
}

}  // namespace server::api::queue
