// The thirteen system-setting section records, how each is decoded and
// checked, the fields derived after decoding, and the printed form (every
// Secret, and the SAML private key, as "***").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/core/error.h"
#include "base/json/json.h"
#include "base/log/log.h"
#include "server/config/ldap.h"
#include "server/core/setting/system/values.h"

namespace server::core::setting::system {

// The part the OpenLDAP and Active Directory sources share.
struct LDAPCommon {
  // While false, Check accepts the record as it is and no server is contacted.
  bool enabled = false;
  std::string scheme;
  StringArray hosts;
  int64_t port = 0;
  bool secureSkip = false;
  std::string bindDN;
  // Holds the real password, which Connection() needs; only copies made by Masked() have it
  // replaced.
  Secret bindPasswd;
  int64_t clientPoolSize = 0;  // Go int64
  std::string userUniqueAttribute;
  std::string groupUniqueAttribute;
  std::string groupMemberAttribute;
  std::string groupMemberValueFormat;
  std::string searchBase;
  // Optional: when empty, Derive places the credentials under "ou=credentials," in searchBase.
  std::string credentialsSearchBase;
  std::string userSearchBase;
  std::string userSearchFilter;
  std::string groupSearchBase;
  std::string groupSearchFilter;
  // Extends the two built-in password attributes in LowerExcludeLoggingAttributes and cannot
  // remove them.
  StringArray excludeLoggingAttributes;
  StringArray excludeAttributes;
  std::string userGroupLinkAttribute;
  // Must be at least 1000 when enabled, so the default of 0 is not a usable value there. The same
  // goes for minimumGIDNumber.
  uint32_t minimumUIDNumber = 0;
  uint32_t minimumGIDNumber = 0;
  // Derived after decoding.
  std::string LowerCredentialsDN;
  // Derived members take part in operator==. A record on which Derive has not run can differ from
  // a decoded one with the same settings.
  std::string LowerSearchBase;
  std::string LowerUserSearchBase;
  std::string LowerGroupSearchBase;
  std::vector<std::string> LowerExcludeLoggingAttributes;
  // Keeps a literal %s where the member value goes; it is not a complete filter until that is
  // filled in.
  std::string GroupsByMemberFilterTemeplate;

  static const base::json::Fields<LDAPCommon>& JsonFields();
  // Appends to errs and never clears it, so one list can serve several checks. May block on the
  // network when the record is enabled and complete.
  void Check(std::vector<base::Error>& errs) const;
  // Depends on the plain members alone and can be called repeatedly with the same result.
  void Derive();
  config::LDAP Connection() const;
  // Returns a full copy with derived members included; PrintedForm of both LDAP sources is built
  // from it.
  LDAPCommon Masked() const;
  base::log::Value LogValue() const;
  friend bool operator==(const LDAPCommon&, const LDAPCommon&) = default;
};

// Both secrets are replaced in the printed form. There is no enabled switch and no Check.
struct Auth {
  Secret basicAuthPassword;
  Secret jwtSecretKey;
  Duration jwtAccessExpirationTime;
  Duration jwtRefreshExpirationTime;

  static const base::json::Fields<Auth>& JsonFields();
  Auth PrintedForm() const;
  friend bool operator==(const Auth&, const Auth&) = default;
};

// Repeats the connection members of LDAPCommon instead of embedding it, since the user and group
// search settings are not part of this section.
struct AuthOpenLDAP {
  bool enabled = false;
  bool useTOTP = false;
  bool usePassKey = false;
  std::string scheme;
  StringArray hosts;
  int64_t port = 0;
  bool secureSkip = false;
  std::string bindDN;
  Secret bindPasswd;
  int64_t clientPoolSize = 0;  // Go int64
  // Required when enabled; it is also the fallback from which LowerCredentialsDN is built.
  std::string searchBase;
  std::string credentialsSearchBase;
  std::string LowerCredentialsDN;  // derived

  static const base::json::Fields<AuthOpenLDAP>& JsonFields();
  // Tests searchBase first and tries the server only if it is set.
  void Check(std::vector<base::Error>& errs) const;
  void Derive();
  config::LDAP Connection() const;
  AuthOpenLDAP PrintedForm() const;
  base::log::Value LogValue() const;
  friend bool operator==(const AuthOpenLDAP&, const AuthOpenLDAP&) = default;
};

struct IDFederation {
  URL clientHost;
  std::string userPrimaryIDTemplate;
  std::string groupPrimaryIDTemplate;
  bool membershipRulesEnabled = false;
  bool membershipBridgeEnabled = false;

  static const base::json::Fields<IDFederation>& JsonFields();
  // With no Secret member there is nothing to mask, so this returns the record itself. The
  // reference is valid only as long as the record, whereas the masking versions return independent
  // copies.
  const IDFederation& PrintedForm() const { return *this; }
  friend bool operator==(const IDFederation&, const IDFederation&) = default;
};

// Holds no secrets and has no checks, so the values arrive just as decoded.
struct LoginLockout {
  int64_t numberOfFailure = 0;
  Duration failureCountTime;
  Duration unlockTime;

  static const base::json::Fields<LoginLockout>& JsonFields();
  const LoginLockout& PrintedForm() const { return *this; }
  friend bool operator==(const LoginLockout&, const LoginLockout&) = default;
};

// Two lifetimes, a sender, two templates and an LDAP attribute name, none of them validated beyond
// decoding.
struct PasswordReset {
  Duration temporaryExpTime;
  Duration resetExpTime;
  std::string mailSender;
  MailTemplate requestMailTemplate;
  MailTemplate successMailTemplate;
  std::string ldapMailAttribute;

  static const base::json::Fields<PasswordReset>& JsonFields();
  const PasswordReset& PrintedForm() const { return *this; }
  friend bool operator==(const PasswordReset&, const PasswordReset&) = default;
};

struct PasswordRetention {
  bool enabled = false;
  // An enabled section accepts "AES256GCM" or "AES128CBC", spelled exactly so.
  std::string algorithm;
  // Must have at least one entry when enabled, each with a name and a key. Keys with a comma are
  // refused even when disabled.
  std::vector<EncryptedAttribute> attributes;

  static const base::json::Fields<PasswordRetention>& JsonFields();
  // Also raises a stretch of 0 or less to 1.
  void Check(std::vector<base::Error>& errs);
  PasswordRetention PrintedForm() const;
  // Builds its group by hand, with one nested entry per attribute name, instead of following the
  // JSON table.
  base::log::Value LogValue() const;
  friend bool operator==(const PasswordRetention&, const PasswordRetention&) = default;
};

struct SAML {
  bool enabled = false;
  std::string spEntityID;
  URL spRootURL;
  // Either this or idpMetadata has to be set when enabled; both together are allowed.
  URL idpMetadataURL;
  XML idpMetadata;
  bool spTLSSkipVerifyFetchIdPMetadata = false;
  std::string spAuthType;
  std::string spRoleName;
  Duration spCookieExpTime;
  std::string spCertificate;
  // A plain string, so hiding it depends on PrintedForm; print or log that copy and not the
  // member.
  std::string spPrivateKey;

  static const base::json::Fields<SAML>& JsonFields();
  void Check(std::vector<base::Error>& errs) const;
  SAML PrintedForm() const;
  base::log::Value LogValue() const;
  friend bool operator==(const SAML&, const SAML&) = default;
};

struct ServerInfra {
  // Each entry must parse as a CIDR range, and an empty list is valid.
  StringArray xffTrustIPRanges;

  static const base::json::Fields<ServerInfra>& JsonFields();
  void Check(std::vector<base::Error>& errs) const;
  const ServerInfra& PrintedForm() const { return *this; }
  friend bool operator==(const ServerInfra&, const ServerInfra&) = default;
};

// Decoded without further checks, and no connection to the mail host is made. PrintedForm hides
// the password.
struct SMTP {
  std::string host;
  int64_t port = 0;
  std::string userName;
  Secret password;
  std::string authMethod;
  bool useTLS = false;
  bool useSTARTTLS = false;
  bool secureSkip = false;

  static const base::json::Fields<SMTP>& JsonFields();
  SMTP PrintedForm() const;
  friend bool operator==(const SMTP&, const SMTP&) = default;
};

// Adds a polling interval to the shared LDAP part. It declares no Check or Derive because decoding
// runs those of common.
struct SourceActiveDirectory {
  LDAPCommon common;
  Duration pollingTime;

  static const base::json::Fields<SourceActiveDirectory>& JsonFields();
  SourceActiveDirectory PrintedForm() const;
  base::log::Value LogValue() const;
  friend bool operator==(const SourceActiveDirectory&, const SourceActiveDirectory&) = default;
};

// Tenant ID, client ID and client secret are required when enabled; the lists and the polling time
// may be left out.
struct SourceMicrosoftEntraID {
  bool enabled = false;
  std::string tenantID;
  std::string clientID;
  Secret clientSecret;
  StringArray scopes;
  StringArray userProperties;
  StringArray groupProperties;
  StringArray excludeAttributes;
  Duration pollingTime;

  static const base::json::Fields<SourceMicrosoftEntraID>& JsonFields();
  void Check(std::vector<base::Error>& errs) const;
  SourceMicrosoftEntraID PrintedForm() const;
  friend bool operator==(const SourceMicrosoftEntraID&, const SourceMicrosoftEntraID&) = default;
};

// A wrapper that gives the shared LDAP part its own type, so that the Section variant can tell it
// from Active Directory.
struct SourceOpenLDAP {
  LDAPCommon common;

  static const base::json::Fields<SourceOpenLDAP>& JsonFields();
  SourceOpenLDAP PrintedForm() const;
  // Masking happens inside common.LogValue(), so no printed copy is needed first.
  base::log::Value LogValue() const { return common.LogValue(); }
  friend bool operator==(const SourceOpenLDAP&, const SourceOpenLDAP&) = default;
};

// Printed with the client secret and refresh token masked, while the two URLs stay visible.
struct XOAUTH2 {
  std::string clientID;
  Secret clientSecret;
  Secret refreshToken;
  std::string authURL;
  std::string tokenURL;

  static const base::json::Fields<XOAUTH2>& JsonFields();
  XOAUTH2 PrintedForm() const;
  friend bool operator==(const XOAUTH2&, const XOAUTH2&) = default;
};

// One decoded section, in the order of SectionNames().
using Section = std::variant<Auth, AuthOpenLDAP, IDFederation, LoginLockout, PasswordReset, PasswordRetention, SAML,
                             ServerInfra, SMTP, SourceActiveDirectory, SourceMicrosoftEntraID, SourceOpenLDAP, XOAUTH2>;

// "auth", "authOpenLDAP", ... "xoauth2": the section names, as the server
// spells them.
const std::vector<std::string>& SectionNames();

// Decodes the body of section `name` (matched exactly) and runs its checks:
// a body that is not JSON fails with the syntax error; an unknown name with
// "unsupported section: <name>"; otherwise the joined field errors or check
// failures, one per line. The LDAP sections try to reach and bind to their
// servers when enabled and complete.
base::Result<Section> DecodeSection(std::string_view name, std::string_view body);

}  // namespace server::core::setting::system
