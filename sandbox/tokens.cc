/*
 * Keeps login sessions in three maps under one mutex: the sessions by number, and two indexes that
 * lead from a refresh or an access token to that number. Issue fills all three, Refresh adds a
 * further access token to an existing session, and Revoke takes out the session with the tokens
 * that point to it. An indexed token must have its session, because the lookups use at(), which
 * throws on a missing number.
 */
#include "sandbox/tokens.h"

#include <openssl/rand.h>

#include <cstdlib>
#include <iterator>

namespace sandbox {

std::string RandomToken() {
  unsigned char raw[32];
  if (RAND_bytes(raw, sizeof raw) != 1) std::abort();  // no randomness: nothing is safe
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // acc is not cleared between bytes: old bits shift out at the top and the mask of 63 picks the
  // six wanted. 32 bytes are 256 bits, which give 42 characters and leave 4 bits.
  unsigned bits = 0, acc = 0;
  for (unsigned char b : raw) {
    acc = (acc << 8) | b;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += kAlphabet[(acc >> bits) & 63];
    }
  }
  // The 4 bits left over get two zero bits on the right and become the 43rd character.
  if (bits > 0) out += kAlphabet[(acc << (6 - bits)) & 63];
  return out;
}

TokenStore::TokenStore(std::chrono::nanoseconds access_ttl, std::chrono::nanoseconds refresh_ttl)
    : access_ttl_(access_ttl), refresh_ttl_(refresh_ttl) {}

IssuedTokens TokenStore::Issue(LoginKind kind, const std::string& user) {
  IssuedTokens t{RandomToken(), RandomToken()};
  auto now = Clock::now();
  std::lock_guard lock(mu_);
  long id = next_session_++;
  sessions_[id] = Session{{kind, user}, t.refresh, now + refresh_ttl_};
  by_refresh_[t.refresh] = id;
  by_access_[t.access] = Access{id, now + access_ttl_};
  return t;
}

std::optional<std::string> TokenStore::Refresh(LoginKind kind, const std::string& user,
                                               const std::string& refresh_token) {
  auto now = Clock::now();
  std::lock_guard lock(mu_);
  auto r = by_refresh_.find(refresh_token);
  if (r == by_refresh_.end()) return std::nullopt;
  const Session& s = sessions_.at(r->second);
  // A token is already dead at the very instant of its expiry. The refresh token itself is neither
  // replaced nor prolonged here.
  if (s.refresh_expiry <= now || s.info.kind != kind || s.info.user != user) return std::nullopt;
  std::string access = RandomToken();
  by_access_[access] = Access{r->second, now + access_ttl_};
  return access;
}

std::optional<SessionInfo> TokenStore::Verify(const std::string& access_token) const {
  auto now = Clock::now();
  std::lock_guard lock(mu_);
  auto a = by_access_.find(access_token);
  if (a == by_access_.end() || a->second.expiry <= now) return std::nullopt;
  return sessions_.at(a->second.session).info;
}

bool TokenStore::Revoke(const std::string& access_token) {
  auto now = Clock::now();
  std::lock_guard lock(mu_);
  auto a = by_access_.find(access_token);
  if (a == by_access_.end() || a->second.expiry <= now) return false;
  long id = a->second.session;
  // The refresh token's text is read from the session, so this must come before the session is
  // erased.
  by_refresh_.erase(sessions_.at(id).refresh);
  sessions_.erase(id);
  // A session can have several access tokens, one from Issue and one from each Refresh, and holds
  // no list of them, hence the scan.
  std::erase_if(by_access_, [id](const auto& kv) { return kv.second.session == id; });
  return true;
}

void TokenStore::ExpireAll(bool refresh_too) {
  auto past = Clock::now() - std::chrono::seconds(1);
  std::lock_guard lock(mu_);
  // The entries stay in the maps. Without refresh_too, a client can still trade its refresh token
  // for a new access token.
  for (auto& [token, a] : by_access_) a.expiry = past;
  if (refresh_too) {
    for (auto& [id, s] : sessions_) s.refresh_expiry = past;
  }
}

void TokenStore::Clear() {
  std::lock_guard lock(mu_);
  sessions_.clear();
  by_refresh_.clear();
  by_access_.clear();
}

}  // namespace sandbox
