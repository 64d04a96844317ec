/*
 * Checks passwords against the configured lists and answers with tokens from state.tokens. A login
 * reads its body with TextMembers, looks the pair up with Known and then issues tokens; refresh
 * and logout depend on the token store alone. Accounts and LDAP users get the same three routes
 * through AddKind. The routes keep references into State, so it must outlive every request the
 * router handles.
 */
#include "sandbox/auth.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace sandbox {
namespace {

// CRYPTO_memcmp takes the same time wherever the bytes differ. It reads a.size() bytes from both
// sides, so the lengths must be equal before it is called.
bool SameSecret(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool Known(const std::vector<Credential>& list, const std::string& user, const std::string& pw) {
  bool found = false;
  // Walks the whole list instead of stopping at a match. A name listed twice is accepted with
  // either password.
  for (const Credential& c : list) found |= c.user == user && SameSecret(c.password, pw);
  return found;
}

std::optional<std::string> DecodeBase64(const std::string& in) {
  if (in.empty() || in.size() % 4 != 0) return std::nullopt;
  std::string out(in.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as decoded zero bytes, so they are cut off here: "YTo=" gives n
  // = 3 and pad 1, leaving the two bytes "a:".
  size_t pad = in.ends_with("==") ? 2 : in.ends_with('=') ? 1 : 0;
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

// A header of another scheme gives an empty token. The scheme is matched with case and exactly one
// space.
std::string BearerToken(const HttpRequest& req) {
  std::string h = req.Header("Authorization");
  return h.starts_with("Bearer ") ? h.substr(7) : std::string();
}

nlohmann::ordered_json PasswordPolicy() {
  // nlohmann reads these braces as an object only because each entry is a pair that starts with a
  // string; one entry of another shape would turn the whole into an array.
  return {{"id", "default"},
          {"name", "default"},
          {"rule",
           {{"maxLength", 64},
            {"minLength", 8},
            {"alphabetCount", 0},
            {"upperCount", 0},
            {"lowerCount", 0},
            {"symbolCount", 0},
            {"digitCount", 0},
            {"complexityCount", 0},
            {"prohibitedString", nlohmann::ordered_json::array()},
            {"notContainName", false},
            {"notSameOldPassword", false}}},
          {"targetBase", ""},
          {"targetQuery", nullptr}};
}

// Reads the named text members of a JSON object body; nullopt when the body
// is not an object or a member is present but not text.
std::optional<std::vector<std::string>> TextMembers(const HttpRequest& req, std::initializer_list<const char*> names) {
  auto body = ParseJsonBody(req);
  if (!body || !body->is_object()) return std::nullopt;
  std::vector<std::string> out;
  for (const char* n : names) {
    auto it = body->find(n);
    // An absent or null member becomes "", which keeps the results in the order of names so that
    // callers can index them: {"userName":"u"} gives "u" and "".
    if (it == body->end() || it->is_null()) {
      out.emplace_back();
    } else if (it->is_string()) {
      out.push_back(it->get<std::string>());
    } else {
      return std::nullopt;
    }
  }
  return out;
}

void AddKind(Router& router, State& state, const std::string& name, LoginKind kind,
             const std::vector<Credential>& users) {
  // state and users refer to objects that live on after AddKind returns; kind is a parameter and
  // has to be copied.
  router.Add("POST", "/auth/" + name + "/login", [&state, &users, kind](const HttpRequest& req, const PathParams&) {
    auto m = TextMembers(req, {"userName", "password"});
    if (!m) return HttpReply::Message(400, "invalid login request");
    const std::string& user = (*m)[0];
    // A missing name or password arrives here as "" and is looked up like any other value, so it
    // is not answered with 400.
    if (!Known(users, user, (*m)[1])) {
      return HttpReply::Message(401, "invalid user name or password");
    }
    IssuedTokens t = state.tokens.Issue(kind, user);
    nlohmann::ordered_json resp = nlohmann::ordered_json::object();
    resp["accessToken"] = t.access;
    resp["refreshToken"] = t.refresh;
    resp["roleName"] = "admin";
    resp["roleInherit"] = "";
    // LDAP users are configured by DN, so the login name is itself the DN.
    if (kind == LoginKind::kLdap) resp["dn"] = user;
    resp["ppolicy"] = PasswordPolicy();
    return HttpReply::Json(200, resp);
  });
  router.Add("POST", "/auth/" + name + "/refresh", [&state, kind](const HttpRequest& req, const PathParams&) {
    auto m = TextMembers(req, {"userName", "refreshToken"});
    if (!m) return HttpReply::Message(400, "invalid refresh request");
    auto access = state.tokens.Refresh(kind, (*m)[0], (*m)[1]);
    if (!access) return HttpReply::Message(401, "invalid or expired refresh token");
    // Unlike a login, this returns no refresh token.
    return HttpReply::Json(200, {{"accessToken", *access}});
  });
  // The token to revoke comes from the header; the body is not read, and the kind plays no part.
  router.Add("POST", "/p/" + name + "/logout", [&state](const HttpRequest& req, const PathParams&) {
    if (!state.tokens.Revoke(BearerToken(req))) {
      return HttpReply::Message(401, "invalid or expired jwt");
    }
    HttpReply r;
    r.status = 204;
    return r;
  });
}

}  // namespace

void RegisterAuth(Router& router, State& state) {
  AddKind(router, state, "account", LoginKind::kAccount, state.config.accounts);
  AddKind(router, state, "ldap", LoginKind::kLdap, state.config.ldap_users);
}

bool Authenticated(State& state, const HttpRequest& req) {
  std::string h = req.Header("Authorization");
  // A Bearer header settles the answer here, with no fallback to Basic.
  if (h.starts_with("Bearer ")) return state.tokens.Verify(h.substr(7)).has_value();
  if (h.starts_with("Basic ")) {
    auto decoded = DecodeBase64(h.substr(6));
    if (!decoded) return false;
    // Splits at the first colon, as ParseCredential does, so "u:p:q" means password "p:q" in both
    // places.
    size_t colon = decoded->find(':');
    if (colon == std::string::npos) return false;
    return Known(state.config.basic_users, decoded->substr(0, colon), decoded->substr(colon + 1));
  }
  return false;
}

}  // namespace sandbox
