// The thin RabbitMQ management API client of wharfie: exchanges, queues and
// bindings of the virtual host "/", over plain HTTP with basic
// authentication.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/core/error.h"
#include "base/http/client.h"
#include "server/api/queue/records.h"
#include "server/config/message_queue.h"

namespace server::api::queue {

// The management API client underneath: base URL and credentials.
class AdminAPI {
 public:
  AdminAPI(std::string url, std::string user, config::Secret passwd);

  // GET url/api/<path>, the answer's JSON decoded into out.
  template <class T>
  base::Result<void> Get(std::string_view path, T& out) const {
    auto body = Send("GET", path, "");
    if (!body) return base::Fail(body.error());
    return base::json::Unmarshal(*body, out);
  }
  // PUT or POST with a JSON body, DELETE with an empty one (404 counts as
  // success).
  base::Result<void> Put(std::string_view path, std::string body) const;
  base::Result<void> Post(std::string_view path, std::string body) const;
  base::Result<void> Delete(std::string_view path) const;

 private:
  // Sends one request and returns the answer's body, or the error that the
  // status stands for.
  base::Result<std::string> Send(std::string_view method, std::string_view path, std::string body) const;

  // The HTTP client, made by the first request: a command that never calls
  // the management API never loads or initialises the HTTP library.
  const base::http::Client& HTTP() const;

  struct LazyClient;
  std::string url_;
  std::string authorization_;
  std::shared_ptr<LazyClient> http_;
};

class ManagementClient {
 public:
  ManagementClient(AdminAPI raw, std::string vhost) : raw(std::move(raw)), vhost(std::move(vhost)) {}

  base::Result<ExchangeAndBindingInfo> GetExchange(std::string_view name) const;
  // A durable exchange of the given type.
  base::Result<void> CreateExchange(std::string_view name, std::string_view type) const;
  // Deletes every queue bound to the exchange (bindings to other exchanges
  // delete nothing), then the exchange.
  base::Result<void> DeleteExchange(std::string_view name) const;
  // A durable queue bound to the exchange with routingKey, or the queue's
  // name when routingKey is empty.
  base::Result<void> CreateQueue(std::string_view queue, std::string_view exchange, std::string_view routing_key) const;
  // Deletes the binding (properties key "~"), then the queue.
  base::Result<void> DeleteQueue(std::string_view queue, std::string_view exchange) const;

  base::Result<std::vector<QueueInfo>> ListQueues() const;
  base::Result<QueueInfo> GetQueue(std::string_view name) const;

 private:
  // "<kind>/%2F/<escaped name>".
  std::string Path(std::string_view kind, std::string_view name) const;

  AdminAPI raw;
  std::string vhost;
};

// The client for settings.URL with User and the plain Passwd; fails only
// when URL is not a URL (base::http::ParseURL's error).
base::Result<ManagementClient> NewAdminClient(const config::MessageQueue& settings);

// True when url is "http://<host>:<port>" with a host name of letters,
// digits, '.', '-' and '_' that cannot be read as an IPv4 number, or a
// dotted-quad IPv4 address, and a port from 1 to 65535: a URL that
// base::http::ParseURL certainly accepts, so that it needs no parsing.
bool IsPlainHostURL(std::string_view url);

// A name as one path segment: url.PathEscape, and "." and ".." written
// as %2E so that no one normalises them away.
std::string Segment(std::string_view name);

}  // namespace server::api::queue
