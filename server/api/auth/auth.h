// Wire records of the login, refresh and logout calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json/json.h"
#include "server/config/secret.h"

namespace server::api::auth {

// A login by user name and password. The member names are spelled as the JSON names are, but only
// the strings in the table decide what goes over the wire.
struct LoginAccountRequest {
  std::string userName;
  config::Secret password;

  // The table is a function-local static: it is built once, on the first call, also when several
  // threads call at the same time, and later calls return the same object. Callers may therefore
  // keep the reference.
  static const base::json::Fields<LoginAccountRequest>& JsonFields() {
    static const base::json::Fields<LoginAccountRequest> kFields(
        "auth.LoginAccountRequest",
        {{"userName", &LoginAccountRequest::userName}, {"password", &LoginAccountRequest::password}});
    return kFields;
  }
};

// Has the same members as LoginAccountRequest but is a type of its own with its own record name,
// so the two logins cannot be passed for each other by mistake. A member added to one does not
// appear in the other.
struct LoginLDAPRequest {
  std::string userName;
  config::Secret password;

  static const base::json::Fields<LoginLDAPRequest>& JsonFields() {
    static const base::json::Fields<LoginLDAPRequest> kFields(
        "auth.LoginLDAPRequest",
        {{"userName", &LoginLDAPRequest::userName}, {"password", &LoginLDAPRequest::password}});
    return kFields;
  }
};

// The user name travels with the token because it is checked against the session: the sandbox's
// TokenStore::Refresh returns nothing when the two do not belong together.
struct RefreshTokenRequest {
  std::string userName;
  config::Secret refreshToken;

  static const base::json::Fields<RefreshTokenRequest>& JsonFields() {
    static const base::json::Fields<RefreshTokenRequest> kFields(
        "auth.RefreshTokenRequest",
        {{"userName", &RefreshTokenRequest::userName}, {"refreshToken", &RefreshTokenRequest::refreshToken}});
    return kFields;
  }
};

// The password rules of a policy.
struct PasswordRule {
  // The numbers start at 0 and the flags at false, so a default-made rule has definite values
  // before anything is decoded into it.
  int64_t maxLength = 0;
  int64_t minLength = 0;
  int64_t alphabetCount = 0;
  int64_t upperCount = 0;
  int64_t lowerCount = 0;
  int64_t symbolCount = 0;
  int64_t digitCount = 0;
  int64_t complexityCount = 0;
  // The optional keeps a missing list apart from an empty one, which a plain vector could not do.
  // The same holds for pwdgenProhibited.
  std::optional<std::vector<std::string>> prohibitedString;
  bool notContainName = false;
  bool notSameOldPassword = false;
  int64_t pwdgenLength = 0;
  std::optional<std::vector<std::string>> pwdgenProhibited;

  static const base::json::Fields<PasswordRule>& JsonFields() {
    using R = PasswordRule;
    // Only the two pwdgen members are marked kOmitEmpty. A pwdgenLength of 0 is left out of the
    // JSON, while a minLength of 0 is written as 0. The record name is ppolicy.Rule, which differs
    // from the C++ name, so renaming the struct must not touch it.
    static const base::json::Fields<R> kFields("ppolicy.Rule",
                                               {{"maxLength", &R::maxLength},
                                                {"minLength", &R::minLength},
                                                {"alphabetCount", &R::alphabetCount},
                                                {"upperCount", &R::upperCount},
                                                {"lowerCount", &R::lowerCount},
                                                {"symbolCount", &R::symbolCount},
                                                {"digitCount", &R::digitCount},
                                                {"complexityCount", &R::complexityCount},
                                                {"prohibitedString", &R::prohibitedString},
                                                {"notContainName", &R::notContainName},
                                                {"notSameOldPassword", &R::notSameOldPassword},
                                                {"pwdgenLength", &R::pwdgenLength, base::json::kOmitEmpty},
                                                {"pwdgenProhibited", &R::pwdgenProhibited, base::json::kOmitEmpty}});
    return kFields;
  }
};

// The password policy that applies to the logged-in user.
struct PasswordPolicy {
  std::string id;
  std::string name;
  // A nested record with its own field table, so a new rule member is added there and not in this
  // table.
  PasswordRule rule;
  std::string targetBase;
  base::json::Any targetQuery;  // the list query as the server sent it; null when absent

  static const base::json::Fields<PasswordPolicy>& JsonFields() {
    using R = PasswordPolicy;
    static const base::json::Fields<R> kFields("ppolicy.Entity", {{"id", &R::id},
                                                                  {"name", &R::name},
                                                                  {"rule", &R::rule},
                                                                  {"targetBase", &R::targetBase},
                                                                  {"targetQuery", &R::targetQuery}});
    return kFields;
  }
};

struct LoginResponse {
  config::Secret accessToken;
  config::Secret refreshToken;
  std::string roleName;
  std::string roleInherit;
  // A plain string, not a DNParameter: the text is kept as received, without being parsed or
  // brought to canonical form.
  std::string dn;
  std::string temporaryID;
  PasswordPolicy ppolicy;

  static const base::json::Fields<LoginResponse>& JsonFields() {
    using R = LoginResponse;
    // dn and temporaryID are left out when empty, but empty role names are still written. ppolicy
    // is held by value, so a response without a policy cannot be told from one with an all-default
    // policy by a null check.
    static const base::json::Fields<R> kFields("auth.LoginResponse",
                                               {{"accessToken", &R::accessToken},
                                                {"refreshToken", &R::refreshToken},
                                                {"roleName", &R::roleName},
                                                {"roleInherit", &R::roleInherit},
                                                {"dn", &R::dn, base::json::kOmitEmpty},
                                                {"temporaryID", &R::temporaryID, base::json::kOmitEmpty},
                                                {"ppolicy", &R::ppolicy}});
    return kFields;
  }
};

// Has no refresh token, in line with TokenStore::Refresh, which makes a new access token and
// leaves the refresh token as it was. The client goes on using the one from its LoginResponse.
struct AccessTokenResponse {
  config::Secret accessToken;

  static const base::json::Fields<AccessTokenResponse>& JsonFields() {
    static const base::json::Fields<AccessTokenResponse> kFields("auth.AccessTokenResponse",
                                                                 {{"accessToken", &AccessTokenResponse::accessToken}});
    return kFields;
  }
};

}  // namespace server::api::auth
