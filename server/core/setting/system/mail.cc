/*
 * Reads a text as an Internet mail message and wraps it as a template that keeps both the source
 * and the parse. ReadMailMessage gathers a header field and its continuation lines in pending, and
 * flushes it when the next field starts or the header ends; the rest is the body. The JSON codec
 * assigns its target only after MailTemplate::Make succeeds, so a failed decode leaves the old
 * template.
 */
#include "server/core/setting/system/mail.h"

#include "base/http/header.h"
#include "server/core/generic/duration.h"

namespace server::core::setting::system {

namespace {

// Accepts printable ASCII except space and colon: "Reply-To" passes, "Reply To" fails on its
// space.
bool ValidKeyChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u > 0x20 && u < 0x7f && c != ':';
}

}  // namespace

base::Result<MailMessage> ReadMailMessage(std::string_view text) {
  MailMessage m;
  size_t pos = 0;
  bool ended = false;  // the empty line after the header was seen
  auto next_line = [&](std::string_view& line) {
    if (pos >= text.size()) return false;
    size_t nl = text.find('\n', pos);
    const size_t end = nl == std::string_view::npos ? text.size() : nl;
    line = text.substr(pos, end - pos);
    // Dropping the CR makes a bare CRLF line count as the empty line that ends the header.
    if (line.ends_with('\r')) line.remove_suffix(1);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    return true;
  };
  std::string_view line;
  bool first = true;
  std::string pending;  // a header line being folded
  auto flush = [&]() -> base::Result<void> {
    // Nothing is pending when the first field line arrives, so that flush does nothing.
    if (pending.empty()) return {};
    const size_t colon = pending.find(':');
    std::string_view key = std::string_view(pending).substr(0, colon == std::string::npos ? 0 : colon);
    bool ok = colon != std::string::npos && !key.empty();
    for (char c : key) ok = ok && ValidKeyChar(c);
    if (!ok) return base::Fail("malformed MIME header line: " + pending);
    // Reached only when a colon was found. The split is at the first one, so "Subject: Re: hi"
    // gives the value "Re: hi".
    std::string_view value = std::string_view(pending).substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    m.header.emplace_back(base::http::CanonicalHeaderKey(key), std::string(value));
    pending.clear();
    return {};
  };
  while (next_line(line)) {
    if (line.empty()) {
      // Set even if no field came before, so a text that opens with an empty line is a message
      // without header fields.
      ended = true;
      break;
    }
    if (line.front() == ' ' || line.front() == '\t') {
      if (first) return base::Fail("malformed MIME header initial line: " + std::string(line));
      std::string_view cont = line;
      while (!cont.empty() && (cont.front() == ' ' || cont.front() == '\t')) cont.remove_prefix(1);
      pending += ' ';
      pending += cont;
      first = false;
      continue;
    }
    // A line that is not a continuation proves the previous field complete, so it is stored before
    // pending is overwritten.
    if (auto r = flush(); !r) return base::Fail(r.error());
    pending = std::string(line);
    first = false;
  }
  if (auto r = flush(); !r) return base::Fail(r.error());
  // A text that ends inside the header is a message without body, unless
  // there was no header at all.
  if (!ended && m.header.empty()) return base::Fail("EOF");
  // After an empty line pos is at the start of the body; if the text ran out first, pos equals its
  // size and the body is empty.
  m.body = std::string(text.substr(pos));
  return m;
}

base::Result<MailTemplate> MailTemplate::Make(std::string text) {
  auto msg = ReadMailMessage(text);
  if (!msg) {
    return base::Fail(base::Wrap("failed to make the mail template",
                                 base::Wrap("failed to read the mail message template", msg.error())));
  }
  MailTemplate t;
  t.Value = std::move(text);
  // Copied before msg is moved from on the next line; the other order would read a moved-from
  // body.
  t.MessageBody = msg->body;
  t.Message = std::move(*msg);
  return t;
}

}  // namespace server::core::setting::system

namespace base::json {

using server::core::setting::system::MailTemplate;

Result<void> Codec<MailTemplate>::Read(Reader& r, MailTemplate& v, DecodeState&) {
  auto text = server::core::generic::StringFromJSON(r);
  if (!text) return Fail(text.error());
  auto t = MailTemplate::Make(std::move(*text));
  if (!t) return Fail(t.error());
  v = std::move(*t);
  return {};
}

}  // namespace base::json
