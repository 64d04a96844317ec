#include "server/core/setting/system/sections.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/json/tree.h"
#include "server/lib/conv/conv.h"
#include "server/lib/ldap/slapd_testing.h"

namespace server::core::setting::system {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string ErrorOf(std::string_view section, std::string_view body) {
  auto r = DecodeSection(section, body);
  return r ? "" : r.error().Text();
}

template <class R>
R Decoded(std::string_view section, std::string_view body) {
  auto r = DecodeSection(section, body);
  EXPECT_TRUE(r) << r.error().Text();
  return r ? std::get<R>(*r) : R{};
}

template <class R>
std::string Printed(const R& r) {
  return base::json::Marshal(r.PrintedForm(), false);
}

TEST(SectionsTest, NamesAndSyntaxComeFirst) {
  EXPECT_EQ(SectionNames().size(), 13u);
  EXPECT_EQ(ErrorOf("Auth", "{}"), "unsupported section: Auth");
  EXPECT_EQ(ErrorOf("auth", "{"), "unexpected end of JSON input");
  EXPECT_EQ(ErrorOf("auth", "{}"), "");
  for (const std::string& name : SectionNames()) EXPECT_EQ(ErrorOf(name, "{}"), "") << name;
}

TEST(SectionsTest, PlainDecodingFailuresAreListedPerField) {
  struct Case {
    std::string section, body, want;
  };
  for (const Case& c : std::vector<Case>{
           {"loginLockout", R"({"unlockTime":"5 minutes"})",
            "Unmarshal type error: field=unlockTime, message=not a valid duration string"},
           {"loginLockout", R"({"numberOfFailure":"3","failureCountTime":7,"unlockTime":"5m"})",
            "Unmarshal type error: field=numberOfFailure, message=cannot unmarshal string into Go struct field "
            ".numberOfFailure of type int\n"
            "Unmarshal type error: field=failureCountTime, message=should be a string"},
           {"smtp", R"({"port":25.5,"useTLS":"yes"})",
            "Unmarshal type error: field=port, message=cannot unmarshal number 25.5 into Go struct field .port of type "
            "int\n"
            "Unmarshal type error: field=useTLS, message=cannot unmarshal string into Go struct field .useTLS of type "
            "bool"},
           {"auth", R"({"jwtAccessExpirationTime":""})",
            "Unmarshal type error: field=jwtAccessExpirationTime, message=not a valid duration string"},
           {"passwordRetention", R"({"attributes":[{"name":"a","stretch":"x"}]})",
            "Unmarshal type error: field=attributes, message=cannot unmarshal string into Go struct field "
            "EncryptedAttribute.attributes.stretch of type int"},
           {"idFederation", R"({"clientHost":"http://h:x/"})",
            "Unmarshal type error: field=clientHost, message=not a valid url"},
           {"saml", R"({"idpMetadata":"<a><b></a>"})",
            "Unmarshal type error: field=idpMetadata, message=not a valid xml syntax: XML syntax error on line 1: "
            "mismatched tag"},
           {"passwordReset", R"({"requestMailTemplate":"broken line\n\nbody"})",
            "Unmarshal type error: field=requestMailTemplate, message=failed to make the mail template: failed to "
            "read the mail message template: malformed MIME header line: broken line"},
           {"sourceMicrosoftEntraID", R"({"scopes":"a,b"})",
            "Unmarshal type error: field=scopes, message=should be an array of string"},
       }) {
    EXPECT_EQ(ErrorOf(c.section, c.body), c.want) << c.section << " " << c.body;
  }
  // Each member is a field error with its key.
  auto r = DecodeSection("loginLockout", R"({"unlockTime":"5 minutes"})");
  ASSERT_FALSE(r);
  auto members = lib::conv::Unwrap(r.error());
  ASSERT_EQ(members.size(), 1u);
  const auto* fe = members[0].As<lib::conv::UnmarshalTypeWithFieldError>();
  ASSERT_NE(fe, nullptr);
  EXPECT_EQ(fe->Field, "unlockTime");
}

// The keyed members of each section, in order, with their Go types: a body
// that is valid JSON but not an object fails each member's stand-alone record.
const std::vector<std::pair<std::string, std::vector<std::string>>>& KeyedMembers() {
  static const std::vector<std::string> kLdap = {"enabled bool",
                                                 "scheme string",
                                                 "hosts system.StringArray",
                                                 "port int",
                                                 "secureSkip bool",
                                                 "bindDN string",
                                                 "bindPasswd config.Secret",
                                                 "clientPoolSize int64",
                                                 "userUniqueAttribute string",
                                                 "groupUniqueAttribute string",
                                                 "groupMemberAttribute string",
                                                 "groupMemberValueFormat string",
                                                 "searchBase string",
                                                 "credentialsSearchBase string",
                                                 "userSearchBase string",
                                                 "userSearchFilter string",
                                                 "groupSearchBase string",
                                                 "groupSearchFilter string",
                                                 "excludeLoggingAttributes system.StringArray",
                                                 "excludeAttributes system.StringArray",
                                                 "userGroupLinkAttribute string",
                                                 "minimumUIDNumber uint",
                                                 "minimumGIDNumber uint"};
  static std::vector<std::string> active_directory = [] {
    std::vector<std::string> v = kLdap;
    v.push_back("pollingTime generic.Duration");
    return v;
  }();
  static const std::vector<std::pair<std::string, std::vector<std::string>>> kSections = {
      {"auth",
       {"basicAuthPassword config.Secret", "jwtSecretKey config.Secret", "jwtAccessExpirationTime generic.Duration",
        "jwtRefreshExpirationTime generic.Duration"}},
      {"authOpenLDAP",
       {"enabled bool", "useTOTP bool", "usePassKey bool", "scheme string", "hosts system.StringArray", "port int",
        "secureSkip bool", "bindDN string", "bindPasswd config.Secret", "clientPoolSize int64", "searchBase string",
        "credentialsSearchBase string"}},
      {"idFederation",
       {"clientHost system.URL", "userPrimaryIDTemplate string", "groupPrimaryIDTemplate string",
        "membershipRulesEnabled bool", "membershipBridgeEnabled bool"}},
      {"loginLockout", {"numberOfFailure int", "failureCountTime generic.Duration", "unlockTime generic.Duration"}},
      {"passwordReset",
       {"temporaryExpTime generic.Duration", "resetExpTime generic.Duration", "mailSender string",
        "requestMailTemplate system.MailTemplate", "successMailTemplate system.MailTemplate",
        "ldapMailAttribute string"}},
      {"passwordRetention", {"enabled bool", "algorithm string", "attributes []system.EncryptedAttribute"}},
      {"saml",
       {"enabled bool", "spEntityID string", "spRootURL system.URL", "idpMetadataURL system.URL",
        "idpMetadata system.XML", "spTLSSkipVerifyFetchIdPMetadata bool", "spAuthType string", "spRoleName string",
        "spCookieExpTime generic.Duration", "spCertificate string", "spPrivateKey string"}},
      {"serverInfra", {"xffTrustIPRanges system.StringArray"}},
      {"smtp",
       {"host string", "port int", "userName string", "password config.Secret", "authMethod string", "useTLS bool",
        "useSTARTTLS bool", "secureSkip bool"}},
      {"sourceActiveDirectory", active_directory},
      {"sourceMicrosoftEntraID",
       {"enabled bool", "tenantID string", "clientID string", "clientSecret config.Secret", "scopes system.StringArray",
        "userProperties system.StringArray", "groupProperties system.StringArray",
        "excludeAttributes system.StringArray", "pollingTime generic.Duration"}},
      {"sourceOpenLDAP", kLdap},
      {"xoauth2",
       {"clientID string", "clientSecret config.Secret", "refreshToken config.Secret", "authURL string",
        "tokenURL string"}},
  };
  return kSections;
}

TEST(SectionsTest, BodiesThatAreNotObjectsFailEveryKeyedField) {
  // One line spelled out: Go's text of a stand-alone record's type.
  EXPECT_EQ(ErrorOf("loginLockout", "[]"),
            "Unmarshal type error: field=numberOfFailure, message=cannot unmarshal array into Go value of type "
            "struct { NumberOfFailure int \"json:\\\"numberOfFailure\\\"\" }\n"
            "Unmarshal type error: field=failureCountTime, message=cannot unmarshal array into Go value of type "
            "struct { FailureCountTime generic.Duration \"json:\\\"failureCountTime\\\"\" }\n"
            "Unmarshal type error: field=unlockTime, message=cannot unmarshal array into Go value of type "
            "struct { UnlockTime generic.Duration \"json:\\\"unlockTime\\\"\" }");

  ASSERT_EQ(KeyedMembers().size(), SectionNames().size());
  for (const auto& [section, members] : KeyedMembers()) {
    for (const auto& [body, kind] : std::vector<std::pair<std::string, std::string>>{{"[]", "array"},
                                                                                     {" [1, {}] ", "array"},
                                                                                     {"5", "number"},
                                                                                     {"-0.5e3", "number"},
                                                                                     {R"("x")", "string"},
                                                                                     {"true", "bool"},
                                                                                     {"false", "bool"}}) {
      auto r = DecodeSection(section, body);
      ASSERT_FALSE(r) << section << " " << body;
      const auto lines = lib::conv::Unwrap(r.error());
      ASSERT_EQ(lines.size(), members.size()) << section << " " << body << "\n" << r.error().Text();
      for (size_t i = 0; i < members.size(); ++i) {
        const std::string key = members[i].substr(0, members[i].find(' '));
        const std::string type = members[i].substr(members[i].find(' ') + 1);
        const auto* fe = lines[i].As<lib::conv::UnmarshalTypeWithFieldError>();
        ASSERT_NE(fe, nullptr) << section << " " << lines[i].Text();
        EXPECT_EQ(fe->Field, key) << section;
        EXPECT_EQ(fe->Message,
                  "cannot unmarshal " + kind + " into Go value of type " + lib::conv::StandAloneType(key, type))
            << section << " " << body;
        EXPECT_EQ(fe->Cause.Text(), fe->Message);
      }
    }
    // null decodes into an empty record: only the section's own checks run.
    EXPECT_EQ(ErrorOf(section, "null"), ErrorOf(section, "{}")) << section;
  }
  EXPECT_EQ(lib::conv::StandAloneType("minimumUIDNumber", "uint"),
            "struct { MinimumUIDNumber uint \"json:\\\"minimumUIDNumber\\\"\" }");
}

TEST(SectionsTest, PasswordRetentionChecks) {
  EXPECT_EQ(ErrorOf("passwordRetention", R"({"enabled":true,"algorithm":"AES192"})"),
            "Unmarshal type error: field=algorithm, message=unsupported algorithm: \"AES192\"\n"
            "Unmarshal type error: field=attributes, message=require at least one attribute to enable the password "
            "retention");
  EXPECT_EQ(ErrorOf("passwordRetention",
                    R"({"enabled":true,"algorithm":"AES128CBC","attributes":[{"name":"","key":"a,b"},{"name":"x"}]})"),
            "Unmarshal type error: field=attributes, message=key cannot contain a comma\n"
            "Unmarshal type error: field=attributes, message=name is required\n"
            "Unmarshal type error: field=attributes, message=key is required");
  // Disabled: only the comma rule, and stretches are raised to 1.
  EXPECT_EQ(ErrorOf("passwordRetention", R"({"algorithm":"nope","attributes":[{"key":"a,b"}]})"),
            "Unmarshal type error: field=attributes, message=key cannot contain a comma");
  auto pr = Decoded<PasswordRetention>(
      "passwordRetention",
      R"({"enabled":true,"algorithm":"AES256GCM","attributes":[{"name":"a","key":"k1","stretch":0},)"
      R"({"name":"b","description":"d","key":"k2","stretch":-5,"password":"p"},{"name":"c","key":"k3","stretch":7}]})");
  EXPECT_EQ(Printed(pr),
            R"({"enabled":true,"algorithm":"AES256GCM","attributes":[{"name":"a","key":"***","stretch":1},)"
            R"({"name":"b","description":"d","key":"***","stretch":1,"password":"***"},)"
            R"({"name":"c","key":"***","stretch":7}]})");
}

TEST(SectionsTest, ServerInfraRangesAreCIDRs) {
  EXPECT_EQ(ErrorOf("serverInfra", R"({"xffTrustIPRanges":["10.0.0.0/8","bad","::1/200"]})"),
            "Unmarshal type error: field=xffTrustIPRanges, message=failed to parse: invalid CIDR address: bad\n"
            "Unmarshal type error: field=xffTrustIPRanges, message=failed to parse: invalid CIDR address: ::1/200");
  EXPECT_EQ(Printed(Decoded<ServerInfra>("serverInfra", "{}")), R"({"xffTrustIPRanges":[]})");
}

TEST(SectionsTest, SAMLAndEntraIDRequiredFields) {
  EXPECT_EQ(ErrorOf("saml", R"({"enabled":true})"),
            "Unmarshal type error: field=spEntityID, message=require SP entity ID\n"
            "Unmarshal type error: field=spRootURL, message=require SP root URL\n"
            "Unmarshal type error: field=idpMetadataURL, message=require either idpMetadataURL or idpMetadata\n"
            "Unmarshal type error: field=spCertificate(or spPrivateKey), message=failed to load x509 key pair: tls: "
            "failed to find any PEM data in certificate input");
  EXPECT_EQ(ErrorOf("saml", R"({"enabled":false,"spPrivateKey":"x"})"), "");
  EXPECT_EQ(ErrorOf("sourceMicrosoftEntraID", R"({"enabled":true,"clientID":"c"})"),
            "Unmarshal type error: field=tenantID, message=require tenant ID\n"
            "Unmarshal type error: field=clientSecret, message=require client secret");
}

TEST(SectionsTest, PrintedFormsMaskEverySecret) {
  EXPECT_EQ(Printed(Decoded<SMTP>("smtp", R"({"host":"mail","port":25})")),
            R"({"host":"mail","port":25,"userName":"","password":"***","authMethod":"","useTLS":false,)"
            R"("useSTARTTLS":false,"secureSkip":false})");
  EXPECT_EQ(
      Printed(Decoded<Auth>("auth", R"({"basicAuthPassword":"pw","jwtSecretKey":"k","jwtAccessExpirationTime":"1h"})")),
      R"({"basicAuthPassword":"***","jwtSecretKey":"***","jwtAccessExpirationTime":"1h","jwtRefreshExpirationTime":""})");
  EXPECT_EQ(Printed(Decoded<XOAUTH2>("xoauth2", R"({"clientID":"c","clientSecret":"s","refreshToken":"r"})")),
            R"({"clientID":"c","clientSecret":"***","refreshToken":"***","authURL":"","tokenURL":""})");
  const std::string saml = Printed(Decoded<SAML>("saml", R"({"spPrivateKey":"-----BEGIN PRIVATE KEY-----"})"));
  EXPECT_THAT(saml, HasSubstr(R"("spCertificate":"","spPrivateKey":"***"})"));
  EXPECT_THAT(Printed(Decoded<SourceMicrosoftEntraID>("sourceMicrosoftEntraID", R"({"clientSecret":"s"})")),
              HasSubstr(R"("clientSecret":"***")"));
  // The log forms mask them too.
  auto ldap = Decoded<SourceOpenLDAP>("sourceOpenLDAP", R"({"bindPasswd":"pw","hosts":["a","b"]})");
  nlohmann::json logged = base::json::TreeOf(base::log::ToAny(base::log::Value(ldap)));
  EXPECT_EQ(logged["bindPasswd"], "***");
  EXPECT_EQ(logged["hosts"], "[a,b]");
  auto retention = Decoded<PasswordRetention>("passwordRetention", R"({"attributes":[{"name":"mail","key":"k"}]})");
  nlohmann::json logged_retention = base::json::TreeOf(base::log::ToAny(base::log::Value(retention)));
  EXPECT_EQ(logged_retention["attributes"]["mail"]["key"], "***");
}

TEST(SectionsTest, LDAPDerivedFields) {
  auto empty = Decoded<SourceOpenLDAP>("sourceOpenLDAP", "{}");
  const std::string printed = Printed(empty);
  EXPECT_THAT(printed, StartsWith(R"({"enabled":false,"scheme":"","hosts":[],"port":0,"secureSkip":false,)"
                                  R"("bindDN":"","bindPasswd":"***",)"));
  EXPECT_THAT(printed, HasSubstr(R"("LowerCredentialsDN":"ou=credentials,","LowerSearchBase":"",)"
                                 R"("LowerUserSearchBase":"","LowerGroupSearchBase":"",)"
                                 R"("LowerExcludeLoggingAttributes":["userpassword","unicodepwd"],)"
                                 R"j("GroupsByMemberFilterTemeplate":"(&(=%s))"})j"));

  auto s = Decoded<SourceOpenLDAP>(
      "sourceOpenLDAP",
      R"({"searchBase":"DC=Example,DC=Com","userSearchBase":"OU=Users,DC=Example,DC=Com",)"
      R"j("excludeLoggingAttributes":["UserPassword","Mail"],"groupSearchFilter":"(objectClass=groupOfNames)",)j"
      R"("groupMemberAttribute":"member"})");
  EXPECT_EQ(s.common.LowerCredentialsDN, "ou=credentials,dc=example,dc=com");
  EXPECT_EQ(s.common.LowerUserSearchBase, "ou=users,dc=example,dc=com");
  EXPECT_EQ(s.common.LowerExcludeLoggingAttributes,
            (std::vector<std::string>{"userpassword", "unicodepwd", "userpassword", "mail"}));
  EXPECT_EQ(s.common.GroupsByMemberFilterTemeplate, "(&(objectClass=groupOfNames)(member=%s))");

  auto a = Decoded<AuthOpenLDAP>("authOpenLDAP", R"({"searchBase":"DC=X","credentialsSearchBase":"OU=Creds,DC=X"})");
  EXPECT_EQ(a.LowerCredentialsDN, "ou=creds,dc=x");
}

// An enabled OpenLDAP or Active Directory section with every required field.
std::string CompleteLDAP(const std::string& extra) {
  return R"({"enabled":true,"scheme":"ldap","userUniqueAttribute":"uid","groupUniqueAttribute":"cn",)"
         R"("groupMemberAttribute":"member","groupMemberValueFormat":"dn","searchBase":"dc=morva,dc=test",)"
         R"j("userSearchBase":"ou=users,dc=morva,dc=test","userSearchFilter":"(objectClass=inetOrgPerson)",)j"
         R"j("groupSearchBase":"ou=groups,dc=morva,dc=test","groupSearchFilter":"(objectClass=groupOfNames)",)j"
         R"("minimumUIDNumber":1000,"minimumGIDNumber":1000)" +
         extra + "}";
}

TEST(SectionsTest, LDAPRequiredFieldsComeBeforeAnyConnection) {
  // The host would refuse: only the field errors show, so no connection was tried.
  const std::string body =
      R"({"enabled":true,"scheme":"ldap","hosts":["127.0.0.2"],"port":1,"userUniqueAttribute":"uid",)"
      R"("groupUniqueAttribute":"cn","groupMemberAttribute":"member","groupMemberValueFormat":"dn",)"
      R"("searchBase":"dc=x","userSearchBase":"dc=x","groupSearchBase":"dc=x","minimumUIDNumber":1000,)"
      R"("minimumGIDNumber":999})";
  const std::string want =
      "Unmarshal type error: field=userSearchFilter, message=require user search filter\n"
      "Unmarshal type error: field=groupSearchFilter, message=require group search filter\n"
      "Unmarshal type error: field=minimumGIDNumber, message=minimum gid number must be 1000 or greater";
  EXPECT_EQ(ErrorOf("sourceOpenLDAP", body), want);
  EXPECT_EQ(ErrorOf("sourceActiveDirectory", body), want);
  EXPECT_EQ(ErrorOf("authOpenLDAP", R"({"enabled":true,"hosts":["127.0.0.2"],"port":1})"),
            "Unmarshal type error: field=searchBase, message=require search base");
  // No hosts: nothing to reach, the check passes.
  EXPECT_EQ(ErrorOf("sourceOpenLDAP", CompleteLDAP(R"(,"bindDN":"cn=x","bindPasswd":"")")), "");
}

TEST(SectionsTest, ActiveDirectoryPollingTime) {
  auto ad = Decoded<SourceActiveDirectory>("sourceActiveDirectory", R"({"pollingTime":"10m","scheme":"ldaps"})");
  EXPECT_EQ(ad.pollingTime.String(), "10m");
  EXPECT_EQ(ad.common.scheme, "ldaps");
  EXPECT_THAT(Printed(ad), HasSubstr(R"j("GroupsByMemberFilterTemeplate":"(&(=%s))","pollingTime":"10m"})j"));

  EXPECT_EQ(ErrorOf("sourceActiveDirectory", R"({"pollingTime":"often"})"),
            "not a valid duration string\n"
            "Unmarshal type error: field=pollingTime, message=not a valid duration string");
  EXPECT_EQ(ErrorOf("sourceActiveDirectory", R"({"port":"x","pollingTime":"often"})"),
            "Unmarshal type error: field=port, message=cannot unmarshal string into Go struct field .port of type int\n"
            "Unmarshal type error: field=pollingTime, message=not a valid duration string");
  EXPECT_EQ(ErrorOf("sourceActiveDirectory", R"({"enabled":true,"pollingTime":"1h"})"),
            ErrorOf("sourceOpenLDAP", R"({"enabled":true})"));
}

// Against the real slapd of scripts/start-slapd.
TEST(SectionsTest, LDAPSectionsReachAndBindToTheirServers) {
  MORVA_REQUIRE_SLAPD(slapd);
  const std::string hosts = R"(,"hosts":[")" + slapd.host + R"(",")" + slapd.host + R"("],"port":)" +
                            std::to_string(slapd.ldap_port) + R"(,"bindDN":")" + slapd.bind_dn + R"(")";
  EXPECT_EQ(ErrorOf("sourceOpenLDAP", CompleteLDAP(hosts + R"(,"bindPasswd":")" + slapd.bind_password + R"(")")), "");
  EXPECT_EQ(ErrorOf("sourceActiveDirectory",
                    CompleteLDAP(hosts + R"(,"bindPasswd":")" + slapd.bind_password + R"(","pollingTime":"1m")")),
            "");
  const std::string bind_error =
      "cannot bind to the ldap server, use enabled=false when the ldap server is under maintenance: ldap: empty "
      "password not allowed by the client";
  EXPECT_EQ(ErrorOf("sourceOpenLDAP", CompleteLDAP(hosts)), bind_error + "\n" + bind_error);
  EXPECT_EQ(ErrorOf("authOpenLDAP", R"({"enabled":true,"scheme":"ldap","searchBase":"dc=morva,dc=test")" + hosts + "}"),
            bind_error + "\n" + bind_error);

  const std::string unreachable = R"(,"hosts":["127.0.0.2"],"port":)" + std::to_string(slapd.ldap_port);
  EXPECT_THAT(ErrorOf("sourceOpenLDAP", CompleteLDAP(unreachable)),
              StartsWith("cannot connect to ldap servers, use enabled=false when ldap servers are under maintenance: "
                         "failed to connect: "));
}

}  // namespace
}  // namespace server::core::setting::system
