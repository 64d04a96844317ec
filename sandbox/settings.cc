/*
 * Holds named setting sections as raw JSON text, read through the REST router and replaced through
 * the control router. Both routes share one store, which is created at registration and is not
 * part of the State. A section keeps its last text until the next PUT or the end of the sandbox,
 * and resetting the State does not bring the initial values back.
 */
#include "sandbox/settings.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace sandbox {
namespace {

// Maps section names to text and guards the map with one mutex, since handlers run on several
// connection threads. The text is not parsed on the way in or out.
class SettingStore {
 public:
  // The raw strings hold JSON source, so "\n" in the mail templates is a backslash and an "n",
  // which a client's JSON parser turns into a line break. Ldap supplies the members common to the
  // two LDAP-like sources, and its argument adds what one of them has on top.
  SettingStore() {
    // Every section starts disabled, with the values a fresh server holds.
    sections_ = {
        {"auth", R"({"basicAuthPassword":"sandbox-basic","jwtSecretKey":"sandbox-jwt","jwtAccessExpirationTime":"1h",)"
                 R"("jwtRefreshExpirationTime":"24h"})"},
        {"authOpenLDAP",
         R"({"enabled":false,"useTOTP":false,"usePassKey":false,"scheme":"ldap","hosts":["localhost"],"port":389,)"
         R"("secureSkip":false,"bindDN":"cn=admin,dc=example,dc=com","bindPasswd":"sandbox-bind","clientPoolSize":5,)"
         R"("searchBase":"dc=example,dc=com","credentialsSearchBase":""})"},
        {"idFederation",
         R"({"clientHost":"http://localhost:8080","userPrimaryIDTemplate":"{{.uid}}","groupPrimaryIDTemplate":"{{.cn}}",)"
         R"("membershipRulesEnabled":false,"membershipBridgeEnabled":false})"},
        {"loginLockout", R"({"numberOfFailure":5,"failureCountTime":"5m","unlockTime":"30m"})"},
        {"passwordReset", R"({"temporaryExpTime":"24h","resetExpTime":"1h","mailSender":"noreply@example.com",)"
                          R"("requestMailTemplate":"Subject: Password reset\n\nReset your password.\n",)"
                          R"("successMailTemplate":"Subject: Password changed\n\nYour password was changed.\n",)"
                          R"("ldapMailAttribute":"mail"})"},
        {"passwordRetention", R"({"enabled":false,"algorithm":"AES256GCM","attributes":[]})"},
        {"saml", R"({"enabled":false,"spEntityID":"","spRootURL":"","idpMetadataURL":"","idpMetadata":"",)"
                 R"("spTLSSkipVerifyFetchIdPMetadata":false,"spAuthType":"","spRoleName":"","spCookieExpTime":"1h",)"
                 R"("spCertificate":"","spPrivateKey":""})"},
        {"serverInfra", R"({"xffTrustIPRanges":["10.0.0.0/8"]})"},
        {"smtp", R"({"host":"localhost","port":25,"userName":"","password":"","authMethod":"","useTLS":false,)"
                 R"("useSTARTTLS":false,"secureSkip":false})"},
        {"sourceActiveDirectory", Ldap(R"(,"pollingTime":"10m")")},
        {"sourceMicrosoftEntraID",
         R"({"enabled":false,"tenantID":"","clientID":"","clientSecret":"","scopes":[],"userProperties":[],)"
         R"("groupProperties":[],"excludeAttributes":[],"pollingTime":"10m"})"},
        {"sourceOpenLDAP", Ldap("")},
        {"xoauth2", R"({"clientID":"","clientSecret":"","refreshToken":"","authURL":"","tokenURL":""})"},
    };
  }

  // Returns a copy made under the lock, so a later Put cannot change the text a reply is built
  // from. nullopt means an unknown name; a section stored as empty text still counts as found.
  std::optional<std::string> Get(const std::string& name) {
    std::lock_guard lock(mu_);
    auto it = sections_.find(name);
    if (it == sections_.end()) return std::nullopt;
    return it->second;
  }

  void Put(const std::string& name, std::string body) {
    std::lock_guard lock(mu_);
    // Creates the section when the name is new, which makes it readable at once.
    sections_[name] = std::move(body);
  }

 private:
  // The "j" delimiter is needed because the filters contain a parenthesis followed by a quote,
  // which would end a plain raw string. The extra text lands just before the closing brace, so it
  // must be empty or begin with a comma, as in ,"pollingTime":"10m".
  static std::string Ldap(const std::string& extra) {
    return R"j({"enabled":false,"scheme":"ldap","hosts":["localhost"],"port":389,"secureSkip":false,)j"
           R"j("bindDN":"cn=admin,dc=example,dc=com","bindPasswd":"sandbox-bind","clientPoolSize":5,)j"
           R"j("userUniqueAttribute":"uid","groupUniqueAttribute":"cn","groupMemberAttribute":"member",)j"
           R"j("groupMemberValueFormat":"dn","searchBase":"dc=example,dc=com","credentialsSearchBase":"",)j"
           R"j("userSearchBase":"ou=users,dc=example,dc=com","userSearchFilter":"(objectClass=inetOrgPerson)",)j"
           R"j("groupSearchBase":"ou=groups,dc=example,dc=com","groupSearchFilter":"(objectClass=groupOfNames)",)j"
           R"j("excludeLoggingAttributes":[],"excludeAttributes":[],"userGroupLinkAttribute":"memberOf",)j"
           R"j("minimumUIDNumber":1000,"minimumGIDNumber":1000)j" +
           extra + "}";
  }

  std::mutex mu_;
  std::map<std::string, std::string> sections_;
};

}  // namespace

void RegisterSettings(Router& api, Router& control) {
  // Each route holds its own shared pointer, so the store lives as long as the routers that use
  // it.
  auto store = std::make_shared<SettingStore>();
  api.Add("GET", "/p/server/setting/{section}/raw", [store](const HttpRequest&, const PathParams& p) {
    auto body = store->Get(p.at("section"));
    if (!body) return HttpReply::Message(404, "unknown section: " + p.at("section"));
    // The reply is put together by hand, because the stored text may not be JSON and has to go out
    // unchanged.
    HttpReply reply;
    reply.status = 200;
    reply.body = *body;
    reply.headers.emplace_back("Content-Type", "application/json; charset=UTF-8");
    return reply;
  });
  control.Add("PUT", "/_sandbox/setting/{section}", [store](const HttpRequest& req, const PathParams& p) {
    store->Put(p.at("section"), req.body);
    return HttpReply::Json(200, {{"message", "ok"}});
  });
}

}  // namespace sandbox
