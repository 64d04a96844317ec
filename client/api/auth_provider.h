// The authentication providers: where each request's Authorization value
// comes from, and what happens when the server answers 401.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "base/core/error.h"
#include "client/config/config.h"

namespace client::api {

class Client;

class AuthProvider {
 public:
  virtual ~AuthProvider() = default;
  virtual bool CanRefresh() const = 0;
  // The value of the Authorization header.
  virtual base::Result<std::string> GetAuthorization() = 0;
  virtual std::string GetType() const = 0;
  virtual base::Result<void> Refresh() = 0;
  // Run once at start-up.
  virtual base::Result<void> VerifyAuthenticated() = 0;
};

// HTTP Basic credentials from the settings.
class BasicAuthProvider : public AuthProvider {
 public:
  explicit BasicAuthProvider(config::Client cfg) : cfg_(std::move(cfg)) {}
  bool CanRefresh() const override { return false; }
  base::Result<std::string> GetAuthorization() override;
  std::string GetType() const override { return "basic-auth"; }
  base::Result<void> Refresh() override;
  base::Result<void> VerifyAuthenticated() override { return {}; }

 private:
  config::Client cfg_;
};

// No credentials: requests carry an empty Authorization value.
class NullAuthProvider : public AuthProvider {
 public:
  bool CanRefresh() const override { return false; }
  base::Result<std::string> GetAuthorization() override { return std::string(); }
  std::string GetType() const override { return "null-auth"; }
  base::Result<void> Refresh() override;
  base::Result<void> VerifyAuthenticated() override { return {}; }
};

// Logs in lazily with an account or an LDAP user, keeps the tokens in
// memory, refreshes the access token and logs in again when the refresh
// token is refused.
class LoginAuthProvider : public AuthProvider {
 public:
  // typ is "account-auth" or "ldap-auth"; client is the provider's own
  // client (built with a NullAuthProvider) for login and refresh.
  LoginAuthProvider(std::unique_ptr<Client> client, config::Client cfg, std::string typ);
  ~LoginAuthProvider() override;

  bool CanRefresh() const override { return true; }
  base::Result<std::string> GetAuthorization() override;
  std::string GetType() const override { return typ_; }
  base::Result<void> Refresh() override;
  base::Result<void> VerifyAuthenticated() override;

 private:
  std::string Bearer() const;

  std::unique_ptr<Client> client_;
  config::Client cfg_;
  std::string typ_;
  // The tokens are read and stored under tokens_mu_, which is only ever held
  // briefly: a request that needs the bearer while a refresh is in flight
  // reads the old value instead of waiting for the refresh.
  mutable std::mutex tokens_mu_;
  std::string bearer_;
  std::string refreshToken_;
  std::mutex mu_;  // held by Refresh for the whole refresh request
};

// Chooses the provider from the settings: Basic, account login, LDAP login
// or none, by which password is set.
std::shared_ptr<AuthProvider> GetAuthProvider(const config::Client& cfg);

}  // namespace client::api
