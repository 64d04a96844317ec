/*
 * Runs libmicrohttpd with a thread per connection and turns its callbacks into one HttpRequest in
 * and one HttpReply out. MHD calls Access several times for a request: first with the headers,
 * then for the pieces of the body, and last with no data, when the handler runs and its reply is
 * queued. The state gathers in a Pending that travels through con_cls; Completed runs its on_sent
 * and frees it. Start stores the handler, the hook and the PEM texts before the daemon starts,
 * because requests may arrive at once.
 */
#include "sandbox/http_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace sandbox {
namespace {

// State of one request between the calls MHD makes while its body arrives.
struct Pending {
  HttpRequest req;
  MHD_PostProcessor* form = nullptr;
  std::function<void()> on_sent;  // the reply's, run when it went out whole
  // Access nulls `form` when it destroys the processor early, so it is not destroyed twice.
  ~Pending() {
    if (form != nullptr) MHD_destroy_post_processor(form);
  }
};

MHD_Result CollectHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
  auto* req = static_cast<HttpRequest*>(cls);
  std::string name = CanonicalHeaderName(key);
  std::string v = value != nullptr ? value : "";
  // emplace leaves an existing entry alone, so a repeated header, in whatever case, is appended in
  // order of arrival.
  auto [it, fresh] = req->headers.emplace(name, v);
  if (!fresh) it->second += ", " + v;
  return MHD_YES;
}

MHD_Result CollectArgument(void* cls, MHD_ValueKind, const char* key, const char* value) {
  auto* req = static_cast<HttpRequest*>(cls);
  if (!req->query.empty()) req->query += '&';
  req->query += key;
  // A null value adds the bare key, while an empty one still adds '=', which keeps "a" and "a="
  // distinct.
  if (value != nullptr) req->query += std::string("=") + value;
  return MHD_YES;
}

MHD_Result CollectFormPart(void* cls, MHD_ValueKind, const char* key, const char* filename, const char* content_type,
                           const char*, const char* data, uint64_t off, size_t size) {
  auto* req = static_cast<HttpRequest*>(cls);
  // A part's first call may carry no data yet (its headers were read):
  // the data that follows at offset 0 still belongs to that part.
  const bool same = !req->parts.empty() && req->parts.back().name == (key ? key : "");
  // A part begins when the name changes, or when the offset is back at 0 after data was counted:
  // two non-empty files both sent as "file" give two parts.
  if (!same || (off == 0 && req->parts.back().size > 0)) {
    FormPart part;
    part.name = key != nullptr ? key : "";
    part.filename = filename != nullptr ? filename : "";
    part.content_type = content_type != nullptr ? content_type : "";
    req->parts.push_back(std::move(part));
  }
  FormPart& part = req->parts.back();
  // The size counts on after the content is full: a 20 MiB part ends with size 20 MiB and 16 MiB
  // of content.
  part.size += size;
  if (part.content.size() < kPartKeepLimit) {
    part.content.append(data, std::min<size_t>(size, kPartKeepLimit - part.content.size()));
  }
  return MHD_YES;
}

void FillRemote(MHD_Connection* c, HttpRequest& req) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (info == nullptr || info->client_addr == nullptr) return;
  char buf[INET6_ADDRSTRLEN] = {};
  const sockaddr* sa = info->client_addr;
  if (sa->sa_family == AF_INET) {
    auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf);
    req.remote_port = ntohs(in->sin_port);
  } else if (sa->sa_family == AF_INET6) {
    auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    inet_ntop(AF_INET6, &in6->sin6_addr, buf, sizeof buf);
    req.remote_port = ntohs(in6->sin6_port);
  }
  // For another address family buf is still all zeros, so the address is "" and the port stays 0.
  req.remote_ip = buf;
}

// The body of an answer that is cut off: its first `keep` bytes, then an
// error that makes the server close the connection.
struct CutBody {
  // A copy, since MHD reads it after the handler's reply is gone.
  std::string bytes;
  uint64_t keep = 0;

  static ssize_t Read(void* cls, uint64_t pos, char* buf, size_t max) {
    auto* b = static_cast<CutBody*>(cls);
    if (pos >= b->keep) return MHD_CONTENT_READER_END_WITH_ERROR;
    // With keep 10, pos 8 and max 4096 this gives 2 bytes; the next call, at pos 10, ends with the
    // error.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(max, b->keep - pos));
    std::memcpy(buf, b->bytes.data() + pos, n);
    return static_cast<ssize_t>(n);
  }
  static void Free(void* cls) { delete static_cast<CutBody*>(cls); }
};

MHD_Result Answer(MHD_Connection* c, const HttpReply& reply, Pending& pending) {
  // MHD_NO makes MHD close the connection.
  if (reply.drop) return MHD_NO;
  MHD_Response* resp = nullptr;
  // A cut at or past the end of the body is no cut: the whole answer goes out by the other branch.
  if (reply.cut_after && *reply.cut_after < reply.body.size()) {
    auto* cut = new CutBody{reply.body, *reply.cut_after};
    // The declared size is the full body's, so the client sees a Content-Length that the sent
    // bytes fall short of.
    resp = MHD_create_response_from_callback(reply.body.size(), 4096, &CutBody::Read, cut, &CutBody::Free);
    // Without a response MHD never calls Free, so the body is released here.
    if (resp == nullptr) delete cut;
  } else {
    resp =
        MHD_create_response_from_buffer(reply.body.size(), const_cast<char*>(reply.body.data()), MHD_RESPMEM_MUST_COPY);
  }
  if (resp == nullptr) return MHD_NO;
  for (const auto& [name, value] : reply.headers) {
    MHD_add_response_header(resp, name.c_str(), value.c_str());
  }
  MHD_Result ok = MHD_queue_response(c, static_cast<unsigned>(reply.status), resp);
  // This drops only our reference; a queued response is held by MHD until it is sent.
  MHD_destroy_response(resp);
  if (ok == MHD_YES) pending.on_sent = reply.on_sent;
  return ok;
}

}  // namespace

// Nested in HttpServer so that the MHD callbacks can reach its private members.
struct HttpServer::Glue {
  static MHD_Result Access(void* cls, MHD_Connection* c, const char* url, const char* method, const char*,
                           const char* upload_data, size_t* upload_data_size, void** con_cls) {
    auto* server = static_cast<HttpServer*>(cls);
    auto* pending = static_cast<Pending*>(*con_cls);
    // A null con_cls marks the first call, made when the headers are read. Returning MHD_YES
    // without queueing an answer asks MHD to go on to the body.
    if (pending == nullptr) {
      pending = new Pending;
      *con_cls = pending;
      HttpRequest& req = pending->req;
      req.method = method;
      req.path = url;
      MHD_get_connection_values(c, MHD_HEADER_KIND, CollectHeader, &req);
      MHD_get_connection_values(c, MHD_GET_ARGUMENT_KIND, CollectArgument, &req);
      FillRemote(c, req);
      req.chunked = req.Header("Transfer-Encoding").find("chunked") != std::string::npos;
      if (req.Header("Content-Type").starts_with("multipart/form-data")) {
        // Null when the Content-Type has no boundary; the body is then kept in req.body like that
        // of a plain request.
        pending->form = MHD_create_post_processor(c, 64 * 1024, CollectFormPart, &req);
        req.multipart = pending->form != nullptr;
      }
      return MHD_YES;
    }
    HttpRequest& req = pending->req;
    if (*upload_data_size > 0) {
      size_t n = *upload_data_size;
      req.body_size += n;
      if (pending->form != nullptr) {
        if (MHD_post_process(pending->form, upload_data, n) != MHD_YES) {
          // An unreadable form is still counted; its parts stop here.
          MHD_destroy_post_processor(pending->form);
          pending->form = nullptr;
        }
      } else if (req.body.size() < kBodyKeepLimit) {
        // With 10 bytes of room left, a piece of 30 keeps 10 and marks the body truncated.
        size_t keep = std::min<size_t>(n, kBodyKeepLimit - req.body.size());
        req.body.append(upload_data, keep);
        req.body_truncated = req.body_truncated || keep < n;
      } else {
        req.body_truncated = true;
      }
      *upload_data_size = 0;
      // Reading stops while the hook holds the request.
      if (server->on_body_) server->on_body_(req);
      // Setting the size to 0 told MHD that the whole piece was consumed; otherwise it would offer
      // the rest again.
      return MHD_YES;
    }
    return Answer(c, server->handler_(req), *pending);
  }

  static void Completed(void*, MHD_Connection*, void** con_cls, MHD_RequestTerminationCode code) {
    auto* pending = static_cast<Pending*>(*con_cls);
    // on_sent lives in Pending, so it must run before the delete.
    if (pending != nullptr && code == MHD_REQUEST_TERMINATED_COMPLETED_OK && pending->on_sent) pending->on_sent();
    delete pending;
    *con_cls = nullptr;
  }
};

base::Result<std::unique_ptr<HttpServer>> HttpServer::Start(const ServerOptions& options, Handler handler,
                                                            BodyHook on_body) {
  std::unique_ptr<HttpServer> server(new HttpServer);
  server->handler_ = std::move(handler);
  server->on_body_ = std::move(on_body);
  // tls_opts below points into these members, so the PEM texts must live as long as the daemon.
  server->cert_ = options.tls_cert_pem;
  server->key_ = options.tls_key_pem;

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string port = std::to_string(options.port);
  if (int rc = getaddrinfo(options.host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    return base::Fail("failed to resolve " + options.host + ": " + gai_strerror(rc));
  }
  sockaddr_storage addr{};
  // Only the first address found is used, copied out because freeaddrinfo releases the list.
  std::memcpy(&addr, found->ai_addr, found->ai_addrlen);
  bool v6 = found->ai_family == AF_INET6;
  freeaddrinfo(found);

  unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_ERROR_LOG;
  if (v6) flags |= MHD_USE_IPv6;
  bool tls = !server->cert_.empty() && !server->key_.empty();
  if (tls) flags |= MHD_USE_TLS;

  MHD_OptionItem tls_opts[] = {
      {MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(server->cert_.c_str())},
      {MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(server->key_.c_str())},
      {MHD_OPTION_END, 0, nullptr},
  };
  // The port argument is 0 because MHD_OPTION_SOCK_ADDR carries the port. Without TLS the option
  // array starts at its third item, the end marker, and so adds nothing.
  server->daemon_ = MHD_start_daemon(flags, 0, nullptr, nullptr, &Glue::Access, server.get(), MHD_OPTION_SOCK_ADDR,
                                     reinterpret_cast<sockaddr*>(&addr), MHD_OPTION_NOTIFY_COMPLETED, &Glue::Completed,
                                     nullptr, MHD_OPTION_ARRAY, tls ? tls_opts : tls_opts + 2, MHD_OPTION_END);
  if (server->daemon_ == nullptr) {
    return base::Fail("failed to listen on " + options.host + ":" + port);
  }
  // With port 0 the system picks one, so the bound port is asked of the daemon.
  const MHD_DaemonInfo* info = MHD_get_daemon_info(server->daemon_, MHD_DAEMON_INFO_BIND_PORT);
  server->port_ = info != nullptr ? info->port : options.port;
  return server;
}

void HttpServer::Stop() {
  if (daemon_ != nullptr) {
    MHD_stop_daemon(daemon_);
    // Clearing the pointer makes a second Stop, such as the destructor's, do nothing.
    daemon_ = nullptr;
  }
}

HttpServer::~HttpServer() { Stop(); }

}  // namespace sandbox
