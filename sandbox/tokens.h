// Login sessions: random access and refresh tokens with lifetimes, so that a
// client's refresh and re-login paths run for real.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace sandbox {

enum class LoginKind { kAccount, kLdap };

struct IssuedTokens {
  std::string access;
  std::string refresh;
};

struct SessionInfo {
  LoginKind kind;
  std::string user;
};

class TokenStore {
 public:
  using Clock = std::chrono::steady_clock;

  TokenStore(std::chrono::nanoseconds access_ttl, std::chrono::nanoseconds refresh_ttl);

  // A new session with a fresh pair of tokens.
  IssuedTokens Issue(LoginKind kind, const std::string& user);
  // A new access token for the session of a live refresh token, which must
  // belong to `user` and to a login of `kind`; nullopt otherwise.
  std::optional<std::string> Refresh(LoginKind kind, const std::string& user, const std::string& refresh_token);
  // The session of a live access token.
  std::optional<SessionInfo> Verify(const std::string& access_token) const;
  // Ends the session of a live access token, with all its tokens.
  bool Revoke(const std::string& access_token);
  // Makes every access token (and every refresh token too) expired now.
  void ExpireAll(bool refresh_too);
  void Clear();

 private:
  struct Session {
    SessionInfo info;
    std::string refresh;
    Clock::time_point refresh_expiry;
  };
  struct Access {
    long session;
    Clock::time_point expiry;
  };

  std::chrono::nanoseconds access_ttl_;
  std::chrono::nanoseconds refresh_ttl_;
  mutable std::mutex mu_;
  long next_session_ = 1;
  std::map<long, Session> sessions_;
  std::map<std::string, long> by_refresh_;
  std::map<std::string, Access> by_access_;
};

// 32 random bytes from the system's secure source, base64url without padding.
std::string RandomToken();

}  // namespace sandbox
