#include "server/core/setting/system/values.h"

#include <arpa/inet.h>
#include <expat.h>
#include <locale.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <wctype.h>

#include <memory>

#include "base/gotext/strconv.h"
#include "base/http/header.h"

namespace server::core::setting::system {

// ---- StringArray ----

std::string StringArray::String() const {
  std::string out = "[";
  for (size_t i = 0; i < v_.size(); ++i) {
    if (i > 0) out += ',';
    out += v_[i];
  }
  return out + "]";
}

// ---- URL ----

namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The first bad percent escape of s, if any ("%zz", or the short tail).
std::optional<std::string> BadEscape(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    if (i + 2 >= s.size() || !IsHex(s[i + 1]) || !IsHex(s[i + 2])) {
      return std::string(s.substr(i, std::min<size_t>(3, s.size() - i)));
    }
    i += 2;
  }
  return std::nullopt;
}

base::Error URLError(std::string_view text, std::string reason) {
  return base::Error("parse " + base::Quote(text) + ": " + reason);
}

}  // namespace

base::Result<ParsedURL> ParseURL(std::string_view text) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return base::Fail(URLError(text, "net/url: invalid control character in URL"));
  }
  ParsedURL u;
  std::string_view rest = text;
  if (const size_t hash = rest.find('#'); hash != std::string_view::npos) {
    u.fragment = std::string(rest.substr(hash + 1));
    if (auto bad = BadEscape(u.fragment)) return base::Fail(URLError(text, "invalid URL escape " + base::Quote(*bad)));
    rest = rest.substr(0, hash);
  }
  if (rest == "*") {
    u.path = "*";
    return u;
  }
  // The scheme: letters first, then letters, digits, + - . up to a colon.
  for (size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (letter || (other && i > 0)) continue;
    if (c == ':') {
      if (i == 0) return base::Fail(URLError(text, "missing protocol scheme"));
      u.scheme = std::string(rest.substr(0, i));
      rest = rest.substr(i + 1);
    }
    break;
  }
  if (const size_t q = rest.find('?'); q != std::string_view::npos) {
    u.raw_query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  if (!rest.starts_with('/')) {
    if (!u.scheme.empty()) {
      u.opaque = std::string(rest);
      return u;
    }
    const size_t slash = rest.find('/');
    if (rest.substr(0, slash).find(':') != std::string_view::npos) {
      return base::Fail(URLError(text, "first path segment in URL cannot contain colon"));
    }
  }
  if ((!u.scheme.empty() || !rest.starts_with("///")) && rest.starts_with("//")) {
    std::string_view authority = rest.substr(2);
    const size_t slash = authority.find('/');
    rest = slash == std::string_view::npos ? std::string_view() : authority.substr(slash);
    authority = authority.substr(0, slash);
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
      u.userinfo = std::string(authority.substr(0, at));
      authority = authority.substr(at + 1);
    }
    std::string_view port;
    if (authority.starts_with('[')) {
      const size_t close = authority.find(']');
      if (close == std::string_view::npos) return base::Fail(URLError(text, "missing ']' in host"));
      port = authority.substr(close + 1);
      if (!port.empty() && !port.starts_with(':')) {
        return base::Fail(URLError(text, "invalid port " + base::Quote(port) + " after host"));
      }
    } else if (const size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
      port = authority.substr(colon);
    }
    for (size_t i = 1; i < port.size(); ++i) {
      if (port[i] < '0' || port[i] > '9') {
        return base::Fail(URLError(text, "invalid port " + base::Quote(port) + " after host"));
      }
    }
    if (auto bad = BadEscape(authority)) return base::Fail(URLError(text, "invalid URL escape " + base::Quote(*bad)));
    u.host = std::string(authority);
  }
  if (auto bad = BadEscape(rest)) return base::Fail(URLError(text, "invalid URL escape " + base::Quote(*bad)));
  u.path = std::string(rest);
  return u;
}

std::optional<ParsedURL> URL::ToValue() const {
  auto u = ParseURL(text_);
  if (!u) {
    base::log::Error("failed to parse as url", {{"err", u.error()}});
    return std::nullopt;
  }
  return *u;
}

// ---- XML ----

namespace {

struct XMLScan {
  XML_Parser parser = nullptr;
  int depth = 0;
  bool done = false;  // the first element has ended
};

void XMLCALL OnStart(void* data, const XML_Char*, const XML_Char**) { ++static_cast<XMLScan*>(data)->depth; }

void XMLCALL OnEnd(void* data, const XML_Char*) {
  auto* scan = static_cast<XMLScan*>(data);
  if (--scan->depth == 0) {
    scan->done = true;
    XML_StopParser(scan->parser, XML_FALSE);
  }
}

}  // namespace

base::Result<void> CheckXMLSyntax(std::string_view text) {
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                                       &XML_ParserFree);
  if (!parser) return base::Fail("XML syntax error: out of memory");
  XMLScan scan;
  scan.parser = parser.get();
  XML_SetUserData(parser.get(), &scan);
  XML_SetElementHandler(parser.get(), OnStart, OnEnd);
  // Fed in pieces so that a very long text cannot overflow expat's int length.
  constexpr size_t kChunk = 1 << 20;
  size_t at = 0;
  do {
    const size_t n = std::min(kChunk, text.size() - at);
    const bool last = at + n == text.size();
    const XML_Status st = XML_Parse(parser.get(), text.data() + at, static_cast<int>(n), last);
    if (scan.done) return {};
    if (st == XML_STATUS_ERROR) {
      return base::Fail("XML syntax error on line " + std::to_string(XML_GetCurrentLineNumber(parser.get())) + ": " +
                        XML_ErrorString(XML_GetErrorCode(parser.get())));
    }
    at += n;
  } while (at < text.size());
  if (scan.done) return {};
  return base::Fail("XML syntax error on line " + std::to_string(XML_GetCurrentLineNumber(parser.get())) +
                    ": unexpected EOF");
}

// ---- mail messages ----

namespace {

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
    if (line.ends_with('\r')) line.remove_suffix(1);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    return true;
  };
  std::string_view line;
  bool first = true;
  std::string pending;  // a header line being folded
  auto flush = [&]() -> base::Result<void> {
    if (pending.empty()) return {};
    const size_t colon = pending.find(':');
    std::string_view key = std::string_view(pending).substr(0, colon == std::string::npos ? 0 : colon);
    bool ok = colon != std::string::npos && !key.empty();
    for (char c : key) ok = ok && ValidKeyChar(c);
    if (!ok) return base::Fail("malformed MIME header line: " + pending);
    std::string_view value = std::string_view(pending).substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    m.Header.emplace_back(base::http::CanonicalHeaderKey(key), std::string(value));
    pending.clear();
    return {};
  };
  while (next_line(line)) {
    if (line.empty()) {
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
    if (auto r = flush(); !r) return base::Fail(r.error());
    pending = std::string(line);
    first = false;
  }
  if (auto r = flush(); !r) return base::Fail(r.error());
  // A text that ends inside the header is a message without body, unless
  // there was no header at all.
  if (!ended && m.Header.empty()) return base::Fail("EOF");
  m.Body = std::string(text.substr(pos));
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
  t.MessageBody = msg->Body;
  t.Message = std::move(*msg);
  return t;
}

// ---- EncryptedAttribute ----

const base::json::Fields<EncryptedAttribute>& EncryptedAttribute::JsonFields() {
  static const base::json::Fields<EncryptedAttribute> f(
      "system.EncryptedAttribute", {{"name", &EncryptedAttribute::name},
                                    {"description", &EncryptedAttribute::description, base::json::kOmitEmpty},
                                    {"key", &EncryptedAttribute::key},
                                    {"stretch", &EncryptedAttribute::stretch},
                                    {"password", &EncryptedAttribute::password, base::json::kOmitEmpty}});
  return f;
}

base::log::Value EncryptedAttribute::LogValue() const {
  return base::log::Value(base::log::Value::Group{
      {"name", name}, {"description", description}, {"key", key}, {"stretch", stretch}, {"password", password}});
}

// ---- lower case ----

std::string ToLower(std::string_view s) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
      out += (b0 >= 'A' && b0 <= 'Z') ? static_cast<char>(b0 - 'A' + 'a') : static_cast<char>(b0);
      ++i;
      continue;
    }
    // An invalid byte becomes U+FFFD.
    const base::DecodedRune r = base::DecodeRune(s.substr(i));
    char32_t cp = r.valid ? r.rune : 0xFFFD;
    const size_t len = r.size == 0 ? 1 : r.size;
    i += len;
    if (utf8 != static_cast<locale_t>(nullptr) && cp != 0xFFFD) {
      cp = static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), utf8));
    }
    base::AppendRune(out, cp);
  }
  return out;
}

// ---- CIDR ----

base::Result<void> ParseCIDR(std::string_view text) {
  auto bad = [&] { return base::Fail("invalid CIDR address: " + std::string(text)); };
  const size_t slash = text.find('/');
  if (slash == std::string_view::npos) return bad();
  const std::string addr(text.substr(0, slash));
  const std::string_view bits = text.substr(slash + 1);
  unsigned char buf[16];
  int max_bits = 0;
  if (addr.find(':') != std::string::npos) {
    if (inet_pton(AF_INET6, addr.c_str(), buf) != 1) return bad();
    max_bits = 128;
  } else {
    if (inet_pton(AF_INET, addr.c_str(), buf) != 1) return bad();
    max_bits = 32;
  }
  if (bits.empty() || bits.size() > 3 || (bits.size() > 1 && bits[0] == '0')) return bad();
  int n = 0;
  for (char c : bits) {
    if (c < '0' || c > '9') return bad();
    n = n * 10 + (c - '0');
  }
  if (n > max_bits) return bad();
  return {};
}

// ---- X.509 key pairs ----

namespace {

struct PemBlock {
  std::string type;
  std::string text;  // the whole block, BEGIN to END lines
};

// The PEM blocks of text, in order.
std::vector<PemBlock> PemBlocks(std::string_view text) {
  std::vector<PemBlock> out;
  size_t at = 0;
  static constexpr std::string_view kBegin = "-----BEGIN ";
  while ((at = text.find(kBegin, at)) != std::string_view::npos) {
    const size_t type_start = at + kBegin.size();
    const size_t type_end = text.find("-----", type_start);
    if (type_end == std::string_view::npos) break;
    const std::string type(text.substr(type_start, type_end - type_start));
    const std::string end_line = "-----END " + type + "-----";
    const size_t end = text.find(end_line, type_end);
    if (end == std::string_view::npos) break;
    out.push_back({type, std::string(text.substr(at, end + end_line.size() - at))});
    at = end + end_line.size();
  }
  return out;
}

std::string Types(const std::vector<std::string>& skipped) {
  std::string out = "[";
  for (size_t i = 0; i < skipped.size(); ++i) {
    if (i > 0) out += ' ';
    out += skipped[i];
  }
  return out + "]";
}

using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;
using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;
using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

X509Ptr ReadCertificate(const std::string& pem) {
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  return X509Ptr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr, &X509_free);
}

// The pair's problem, without any of the key's text.
base::Result<void> LoadPair(std::string_view cert_pem, std::string_view key_pem) {
  const auto cert_blocks = PemBlocks(cert_pem);
  std::vector<std::string> skipped;
  const PemBlock* cert = nullptr;
  for (const PemBlock& b : cert_blocks) {
    if (b.type == "CERTIFICATE") {
      cert = &b;
      break;
    }
    skipped.push_back(b.type);
  }
  if (cert == nullptr) {
    if (skipped.empty()) return base::Fail("tls: failed to find any PEM data in certificate input");
    return base::Fail(
        "tls: failed to find \"CERTIFICATE\" PEM block in certificate input after skipping PEM blocks of the "
        "following types: " +
        Types(skipped));
  }
  const auto key_blocks = PemBlocks(key_pem);
  skipped.clear();
  const PemBlock* key = nullptr;
  for (const PemBlock& b : key_blocks) {
    if (b.type == "PRIVATE KEY" || b.type.ends_with(" PRIVATE KEY")) {
      key = &b;
      break;
    }
    skipped.push_back(b.type);
  }
  if (key == nullptr) {
    if (skipped.empty()) return base::Fail("tls: failed to find any PEM data in key input");
    if (skipped.size() == 1 && skipped[0] == "CERTIFICATE") {
      return base::Fail("tls: found a certificate rather than a key in the PEM for the private key");
    }
    return base::Fail(
        "tls: failed to find PEM block with type ending in \"PRIVATE KEY\" in key input after skipping PEM blocks "
        "of the following types: " +
        Types(skipped));
  }
  X509Ptr x509 = ReadCertificate(cert->text);
  if (!x509) return base::Fail("x509: malformed certificate");
  BioPtr kbio(BIO_new_mem_buf(key->text.data(), static_cast<int>(key->text.size())), &BIO_free);
  KeyPtr pkey(kbio ? PEM_read_bio_PrivateKey(kbio.get(), nullptr, nullptr, const_cast<char*>("")) : nullptr,
              &EVP_PKEY_free);
  ERR_clear_error();
  if (!pkey) return base::Fail("tls: failed to parse private key");
  EVP_PKEY* pub = X509_get0_pubkey(x509.get());
  if (pub == nullptr) return base::Fail("x509: cannot read the certificate's public key");
  if (EVP_PKEY_eq(pub, pkey.get()) != 1) {
    ERR_clear_error();
    return base::Fail("tls: private key does not match public key");
  }
  return {};
}

}  // namespace

base::Result<void> CheckX509KeyPair(std::string_view cert_pem, std::string_view key_pem) {
  if (auto r = LoadPair(cert_pem, key_pem); !r)
    return base::Fail(base::Wrap("failed to load x509 key pair", r.error()));
  for (const PemBlock& b : PemBlocks(cert_pem)) {
    if (b.type != "CERTIFICATE") continue;
    if (!ReadCertificate(b.text)) {
      ERR_clear_error();
      return base::Fail(base::Wrap("failed to parse the certificate", base::Error("x509: malformed certificate")));
    }
    break;
  }
  return {};
}

}  // namespace server::core::setting::system

// ---- codecs ----

namespace base::json {

using server::core::setting::system::MailTemplate;
using server::core::setting::system::StringArray;
using server::core::setting::system::URL;
using server::core::setting::system::XML;

void Codec<StringArray>::Encode(Encoder& e, const StringArray& v) {
  e.BeginArray();
  for (const std::string& s : v.ToValue()) e.String(s);
  e.EndArray();
}

Result<void> Codec<StringArray>::Decode(const Node& n, StringArray& v, DecodeState&) {
  if (n.kind == Node::Kind::kNull) {
    v = StringArray();
    return {};
  }
  if (n.kind != Node::Kind::kArray) return Fail("should be an array of string");
  std::vector<std::string> out;
  out.reserve(n.elements.size());
  for (const Node& el : n.elements) {
    if (el.kind != Node::Kind::kString && el.kind != Node::Kind::kNull) return Fail("should be an array of string");
    out.push_back(el.text);
  }
  v = StringArray(std::move(out));
  return {};
}

Result<void> Codec<URL>::Decode(const Node& n, URL& v, DecodeState&) {
  auto text = server::core::generic::StringFromJSON(n);
  if (!text) return Fail(text.error());
  if (!text->empty() && !server::core::setting::system::ParseURL(*text)) return Fail("not a valid url");
  v = URL(std::move(*text));
  return {};
}

Result<void> Codec<XML>::Decode(const Node& n, XML& v, DecodeState&) {
  auto text = server::core::generic::StringFromJSON(n);
  if (!text) return Fail(text.error());
  if (!text->empty()) {
    if (auto r = server::core::setting::system::CheckXMLSyntax(*text); !r) {
      return Fail(Wrap("not a valid xml syntax", r.error()));
    }
  }
  v = XML(std::move(*text));
  return {};
}

Result<void> Codec<MailTemplate>::Decode(const Node& n, MailTemplate& v, DecodeState&) {
  auto text = server::core::generic::StringFromJSON(n);
  if (!text) return Fail(text.error());
  auto t = MailTemplate::Make(std::move(*text));
  if (!t) return Fail(t.error());
  v = std::move(*t);
  return {};
}

}  // namespace base::json
