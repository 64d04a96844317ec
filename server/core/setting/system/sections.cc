/*
 * Turns the JSON body of a named system setting into a typed record, or into one joined error.
 * DecodeSection looks the name up in a table of Decode instantiations; each one decodes the body,
 * runs the record's Check if it has one, then its Derive, and wraps the result in the Section
 * variant. The two LDAP sources take their own paths because their shared part is decoded as an
 * LDAPCommon first. The JsonFields tables drive decoding and also the log output built by
 * LogGroup, which must be given a copy whose secrets are already masked. Checks of enabled LDAP
 * records can contact the configured servers, so decoding may block.
 */
#include "server/core/setting/system/sections.h"

#include <algorithm>
#include <concepts>

#include "base/gotext/lower.h"
#include "base/gotext/strconv.h"
#include "base/json/tree.h"

#include "server/lib/conv/conv.h"
#include "server/lib/ldap/reachability.h"

namespace server::core::setting::system {

using base::json::Field;
using base::json::Fields;
using lib::conv::Keyed;

namespace {

// Shared replacement for Secret members in printed copies. SAML::PrintedForm writes the same text
// as a literal because its private key is a plain string.
const Secret kMask("***");

// Ties a check failure to a JSON key. The message is passed twice, once as the field's text and
// once as the underlying error.
base::Error FieldError(const std::string& key, const std::string& message) {
  return lib::conv::NewUnmarshalTypeWithFieldError(key, message, base::Error(message));
}

// Detects at compile time a Check that leaves the record unchanged. DecodeRecord skips a record
// that matches neither this nor HasCheck, so renaming Check or changing its parameter turns the
// checks off without a compile error.
template <class R>
concept HasConstCheck = requires(const R& r, std::vector<base::Error>& errs) {
  r.Check(errs);
};
// Matches a Check that may modify the record, as PasswordRetention's does to correct stretch
// values. A const Check matches too, since it can be called on a non-const record.
template <class R>
concept HasCheck = requires(R& r, std::vector<base::Error>& errs) {
  r.Check(errs);
};
// As with Check, a record without Derive is accepted silently and its derived step is left out.
template <class R>
concept HasDerive = requires(R& r) {
  r.Derive();
};

// Plain decoding (the per-field error list when it fails, and nothing
// else), then the record's checks, then its derived fields.
template <class R>
base::Result<void> DecodeRecord(std::string_view body, R& out) {
  // A body that does not decode stops here, so Check and Derive can count on every member having
  // been decoded.
  if (auto r = base::json::Unmarshal(body, out); !r) return base::Fail(lib::conv::FieldErrorsOr<R>(body, r.error()));
  std::vector<base::Error> errs;
  // Check sees the record before Derive has run, so it must not read derived fields. It may still
  // correct plain ones, and Derive then works from the corrected values.
  if constexpr (HasCheck<R> || HasConstCheck<R>) out.Check(errs);
  // Runs even when checks failed; that does no harm to callers because Decode drops the record on
  // error.
  if constexpr (HasDerive<R>) out.Derive();
  // Join yields nothing for an empty list, which is the success case. Otherwise all collected
  // failures are returned together, so a user can correct them in one go.
  if (auto joined = lib::conv::Join(std::move(errs))) return base::Fail(*joined);
  return {};
}

// The credentials base, lower-cased.
std::string CredentialsDN(const std::string& credentials_search_base, const std::string& search_base) {
  // An explicit base wins. Without one it is built from the search base: "dc=Example,dc=COM" gives
  // "ou=credentials,dc=example,dc=com".
  if (!credentials_search_base.empty()) return base::ToLower(credentials_search_base);
  return base::ToLower("ou=credentials," + base::ToLower(search_base));
}

// Tries the connection described by cfg and appends the failure, if any, to errs. Callers run it
// last, after the local checks have passed, so that an incomplete record costs no network wait.
void CheckReachable(const config::LDAP& cfg, std::vector<base::Error>& errs) {
  // Decoding has no context of its own: the next stop signal of the run
  // ends the check's waits.
  if (auto r = lib::ldap::CheckReachability(cfg, lib::ldap::kConnectTimeout, base::SignalContextFromNow()); !r) {
    // Added as it came, without a field key, since a failed connection cannot be blamed on one
    // setting.
    errs.push_back(r.error());
  }
}

// The log form of a record: one attribute per JSON member, in order, from
// a record whose secrets are masked already. Lists of texts log as [a,b].
base::log::Value LogValueOf(nlohmann::json v) {
  if (v.is_string()) return base::log::Value(v.get<std::string>());
  if (v.is_boolean()) return base::log::Value(v.get<bool>());
  // Must come before the signed test: nlohmann's is_number_integer is also true for unsigned
  // values. A parsed 636 is logged as uint64_t, and -1 falls through to int64_t.
  if (v.is_number_unsigned()) return base::log::Value(v.get<uint64_t>());
  if (v.is_number_integer()) return base::log::Value(v.get<int64_t>());
  // all_of is true for an empty range, so an empty array is also logged as an empty text list. An
  // array with any other kind of element goes to the general tree form below.
  if (v.is_array() && std::all_of(v.begin(), v.end(), [](const auto& e) { return e.is_string(); })) {
    std::vector<std::string> list;
    for (const auto& e : v) list.push_back(e.get<std::string>());
    return StringArray(std::move(list)).LogValue();
  }
  // Takes what is left: null, floating-point numbers, objects and mixed arrays.
  return base::log::Value(base::json::FromTree(std::move(v)));
}

// Encodes each member separately through its field entry and parses the text back, so the log
// shows values just as the JSON codec writes them. It masks nothing itself; callers pass Masked()
// or PrintedForm().
template <class R>
base::log::Value LogGroup(const R& masked) {
  base::log::Value::Group group;
  for (const Field<R>& f : R::JsonFields().All()) {
    base::json::Encoder e(false);
    f.encode(e, masked);
    // With exceptions turned off, text that does not parse gives a discarded value instead of
    // throwing out of a log call.
    group.push_back({f.name, LogValueOf(nlohmann::json::parse(e.Out(), nullptr, false))});
  }
  return base::log::Value(std::move(group));
}

// The pollingTime key alone, as Active Directory sections decode it.
struct PollingTimePart {
  // Held here only until DecodeActiveDirectory knows that the LDAP part is good as well.
  Duration pollingTime;
  static const Fields<PollingTimePart>& JsonFields() {
    // Built on first use and kept for the life of the program, so returning a reference is fine.
    // The other JsonFields methods follow the same pattern.
    static const Fields<PollingTimePart> kFields("system.PollingTime",
                                                 {Keyed("pollingTime", &PollingTimePart::pollingTime)});
    return kFields;
  }
};

// Decodes straight into the shared LDAP part, which also runs its checks and Derive.
// SourceOpenLDAP has no Check of its own; this path is what gets the common one called.
base::Result<void> DecodeOpenLDAP(std::string_view body, SourceOpenLDAP& out) {
  auto r = DecodeRecord(body, out.common);
  if (r) return {};
  // After a failure the body is scanned again for field errors, and these take precedence. If
  // there are none, the failure came from elsewhere, such as a check, and is returned unchanged.
  if (auto fields = lib::conv::Join(lib::conv::FieldErrors<LDAPCommon>(body))) return base::Fail(*fields);
  return r;
}

// Reads the same body twice, once as LDAPCommon with its checks and once for pollingTime alone.
// Both reads happen whatever the other one gives, so a bad pollingTime is reported along with LDAP
// problems. The server check can therefore run even when pollingTime is invalid.
base::Result<void> DecodeActiveDirectory(std::string_view body, SourceActiveDirectory& out) {
  auto ldap = DecodeRecord(body, out.common);
  PollingTimePart polling;
  auto plain_polling = base::json::Unmarshal(body, polling);
  if (ldap && plain_polling) {
    // Copied only when both reads succeeded.
    out.pollingTime = polling.pollingTime;
    return {};
  }
  std::vector<base::Error> list;
  // Field errors of the LDAP part come first. Without any, the LDAP failure itself is used, for
  // example a missing search base, and the polling failure only when the LDAP part was good.
  if (auto fields = lib::conv::Join(lib::conv::FieldErrors<LDAPCommon>(body))) {
    list.push_back(*fields);
  } else {
    list.push_back(!ldap ? ldap.error() : plain_polling.error());
  }
  if (auto fields = lib::conv::Join(lib::conv::FieldErrors<PollingTimePart>(body))) list.push_back(*fields);
  std::vector<base::Error> flat;
  for (const base::Error& e : lib::conv::Flatten(list)) {
    // Entries without text are dropped, so they add no blank lines to the joined message.
    if (!e.Text().empty()) flat.push_back(e);
  }
  if (auto joined = lib::conv::Join(std::move(flat))) return base::Fail(*joined);
  return {};
}

// Common signature for the kDecoders table: each instantiation takes a body and returns a Section.
// The branch is chosen at compile time, so a record type without a special case goes through
// DecodeRecord.
template <class R>
base::Result<Section> Decode(std::string_view body) {
  // Value-initialised, so members absent from the body keep their declared defaults. The record is
  // local and is lost on failure; callers never get a half-decoded section.
  R out{};
  base::Result<void> r;
  if constexpr (std::is_same_v<R, SourceOpenLDAP>) {
    r = DecodeOpenLDAP(body, out);
  } else if constexpr (std::is_same_v<R, SourceActiveDirectory>) {
    r = DecodeActiveDirectory(body, out);
  } else {
    r = DecodeRecord(body, out);
  }
  if (!r) return base::Fail(r.error());
  // The variant alternative follows from the type R, which works because the section types are all
  // distinct.
  return Section(std::move(out));
}

}  // namespace

// ---- LDAPCommon ----

const Fields<LDAPCommon>& LDAPCommon::JsonFields() {
  using L = LDAPCommon;
  // The last six entries are the derived members. Listing them here puts them in the encoded and
  // logged forms; when decoding, Derive assigns all six afterwards, so values for them in a body
  // do not survive.
  static const Fields<L> kFields("system.LDAPCommon",
                                 {Keyed("enabled", &L::enabled),
                                  Keyed("scheme", &L::scheme),
                                  Keyed("hosts", &L::hosts),
                                  Keyed("port", &L::port),
                                  Keyed("secureSkip", &L::secureSkip),
                                  Keyed("bindDN", &L::bindDN),
                                  Keyed("bindPasswd", &L::bindPasswd),
                                  Keyed("clientPoolSize", &L::clientPoolSize, base::json::kNone, "int64"),
                                  Keyed("userUniqueAttribute", &L::userUniqueAttribute),
                                  Keyed("groupUniqueAttribute", &L::groupUniqueAttribute),
                                  Keyed("groupMemberAttribute", &L::groupMemberAttribute),
                                  Keyed("groupMemberValueFormat", &L::groupMemberValueFormat),
                                  Keyed("searchBase", &L::searchBase),
                                  Keyed("credentialsSearchBase", &L::credentialsSearchBase),
                                  Keyed("userSearchBase", &L::userSearchBase),
                                  Keyed("userSearchFilter", &L::userSearchFilter),
                                  Keyed("groupSearchBase", &L::groupSearchBase),
                                  Keyed("groupSearchFilter", &L::groupSearchFilter),
                                  Keyed("excludeLoggingAttributes", &L::excludeLoggingAttributes),
                                  Keyed("excludeAttributes", &L::excludeAttributes),
                                  Keyed("userGroupLinkAttribute", &L::userGroupLinkAttribute),
                                  Keyed("minimumUIDNumber", &L::minimumUIDNumber),
                                  Keyed("minimumGIDNumber", &L::minimumGIDNumber),
                                  {"LowerCredentialsDN", &L::LowerCredentialsDN},
                                  {"LowerSearchBase", &L::LowerSearchBase},
                                  {"LowerUserSearchBase", &L::LowerUserSearchBase},
                                  {"LowerGroupSearchBase", &L::LowerGroupSearchBase},
                                  {"LowerExcludeLoggingAttributes", &L::LowerExcludeLoggingAttributes},
                                  {"GroupsByMemberFilterTemeplate", &L::GroupsByMemberFilterTemeplate}});
  return kFields;
}

// Collects all local problems first and contacts the server only if there were none. A disabled
// section passes whatever it holds, so an unfinished configuration can be stored.
void LDAPCommon::Check(std::vector<base::Error>& errs) const {
  if (!enabled) return;
  // Remembers how many errors were already in the list, so that earlier entries from a caller do
  // not suppress the connection check below.
  const size_t before = errs.size();
  // Paired by index with messages below: entry 4, searchBase, goes with "require search base".
  // Add, remove or reorder entries in both arrays together, because the loop takes its length from
  // this one.
  const std::pair<const std::string*, const char*> required[] = {{&userUniqueAttribute, "userUniqueAttribute"},
                                                                 {&groupUniqueAttribute, "groupUniqueAttribute"},
                                                                 {&groupMemberAttribute, "groupMemberAttribute"},
                                                                 {&groupMemberValueFormat, "groupMemberValueFormat"},
                                                                 {&searchBase, "searchBase"},
                                                                 {&userSearchBase, "userSearchBase"},
                                                                 {&userSearchFilter, "userSearchFilter"},
                                                                 {&groupSearchBase, "groupSearchBase"},
                                                                 {&groupSearchFilter, "groupSearchFilter"}};
  const char* messages[] = {"require user unique attribute",
                            "require group unique attribute",
                            "require group member attribute",
                            "require group member value format",
                            "require search base",
                            "require user search base",
                            "require user search filter",
                            "require group search base",
                            "require group search filter"};
  for (size_t i = 0; i < std::size(required); ++i) {
    if (required[i].first->empty()) errs.push_back(FieldError(required[i].second, messages[i]));
  }
  // 999 is rejected and 1000 accepted. The member defaults to 0, so an enabled section has to set
  // it.
  if (minimumUIDNumber < 1000) {
    errs.push_back(FieldError("minimumUIDNumber", "minimum uid number must be 1000 or greater"));
  }
  if (minimumGIDNumber < 1000) {
    errs.push_back(FieldError("minimumGIDNumber", "minimum gid number must be 1000 or greater"));
  }
  // An unchanged count means this call found nothing wrong. With one missing field the count
  // differs by one and no connection is tried.
  if (errs.size() == before) CheckReachable(Connection(), errs);
}

// Recomputes every derived member from the plain ones. Call it again after changing searchBase,
// the other bases, the group filter or the exclusion list, or the lower-cased copies go stale.
void LDAPCommon::Derive() {
  LowerCredentialsDN = CredentialsDN(credentialsSearchBase, searchBase);
  LowerSearchBase = base::ToLower(searchBase);
  LowerUserSearchBase = base::ToLower(userSearchBase);
  LowerGroupSearchBase = base::ToLower(groupSearchBase);
  // Assignment rather than append, so repeated calls do not pile up entries. The two password
  // attributes are present whatever the setting says; adding "JpegPhoto" gives userpassword,
  // unicodepwd, jpegphoto.
  LowerExcludeLoggingAttributes = {"userpassword", "unicodepwd"};
  for (const std::string& a : excludeLoggingAttributes.ToValue())
    LowerExcludeLoggingAttributes.push_back(base::ToLower(a));
  // Joins the configured filter and a member test with LDAP's AND. "(objectClass=posixGroup)" with
  // "memberUid" gives "(&(objectClass=posixGroup)(memberUid=%s))"; the %s stays in as a
  // placeholder. The configured filter needs its own parentheses for the result to be a valid
  // filter.
  GroupsByMemberFilterTemeplate = "(&" + groupSearchFilter + "(" + groupMemberAttribute + "=%s))";
}

// Values are matched to config::LDAP by position, so the order here must follow that struct;
// swapping enabled and secureSkip, both bool, would still compile. Call it on the real record,
// since a masked copy would bind with "***".
config::LDAP LDAPCommon::Connection() const {
  return {enabled, scheme, hosts.ToValue(), port, secureSkip, bindDN, bindPasswd, clientPoolSize};
}

LDAPCommon LDAPCommon::Masked() const {
  LDAPCommon c = *this;
  // Set even when no password is configured, so the output does not show whether there is one.
  c.bindPasswd = kMask;
  return c;
}

base::log::Value LDAPCommon::LogValue() const { return LogGroup(Masked()); }

// ---- the sections ----

const Fields<Auth>& Auth::JsonFields() {
  // Auth has neither Check nor Derive, so decoding is its whole validation.
  static const Fields<Auth> kFields(
      "system.Auth", {Keyed("basicAuthPassword", &Auth::basicAuthPassword), Keyed("jwtSecretKey", &Auth::jwtSecretKey),
                      Keyed("jwtAccessExpirationTime", &Auth::jwtAccessExpirationTime),
                      Keyed("jwtRefreshExpirationTime", &Auth::jwtRefreshExpirationTime)});
  return kFields;
}

// Works on a copy and masks both secrets; the two expiration times stay readable.
Auth Auth::PrintedForm() const {
  Auth c = *this;
  c.basicAuthPassword = kMask;
  c.jwtSecretKey = kMask;
  return c;
}

const Fields<AuthOpenLDAP>& AuthOpenLDAP::JsonFields() {
  using A = AuthOpenLDAP;
  // LowerCredentialsDN is listed so that it appears in the log; Derive overwrites it after
  // decoding.
  static const Fields<A> kFields("system.AuthOpenLDAP",
                                 {Keyed("enabled", &A::enabled),
                                  Keyed("useTOTP", &A::useTOTP),
                                  Keyed("usePassKey", &A::usePassKey),
                                  Keyed("scheme", &A::scheme),
                                  Keyed("hosts", &A::hosts),
                                  Keyed("port", &A::port),
                                  Keyed("secureSkip", &A::secureSkip),
                                  Keyed("bindDN", &A::bindDN),
                                  Keyed("bindPasswd", &A::bindPasswd),
                                  Keyed("clientPoolSize", &A::clientPoolSize, base::json::kNone, "int64"),
                                  Keyed("searchBase", &A::searchBase),
                                  Keyed("credentialsSearchBase", &A::credentialsSearchBase),
                                  {"LowerCredentialsDN", &A::LowerCredentialsDN}});
  return kFields;
}

// Needs just the search base before trying the server, unlike LDAPCommon, which also requires user
// and group settings.
void AuthOpenLDAP::Check(std::vector<base::Error>& errs) const {
  if (!enabled) return;
  if (searchBase.empty()) {
    errs.push_back(FieldError("searchBase", "require search base"));
    // Leaves before the connection attempt, as an incomplete record is not worth a network wait.
    return;
  }
  CheckReachable(Connection(), errs);
}

// Uses the same rule as LDAPCommon, so equal base settings give equal credentials DNs in both
// records.
void AuthOpenLDAP::Derive() { LowerCredentialsDN = CredentialsDN(credentialsSearchBase, searchBase); }

// Positional like LDAPCommon::Connection; keep the two in step when config::LDAP changes.
config::LDAP AuthOpenLDAP::Connection() const {
  return {enabled, scheme, hosts.ToValue(), port, secureSkip, bindDN, bindPasswd, clientPoolSize};
}

AuthOpenLDAP AuthOpenLDAP::PrintedForm() const {
  AuthOpenLDAP c = *this;
  c.bindPasswd = kMask;
  return c;
}

base::log::Value AuthOpenLDAP::LogValue() const { return LogGroup(PrintedForm()); }

const Fields<IDFederation>& IDFederation::JsonFields() {
  using I = IDFederation;
  // Plain table with no checks behind it: the templates are stored as given and not examined here.
  static const Fields<I> kFields(
      "system.IDFederation",
      {Keyed("clientHost", &I::clientHost), Keyed("userPrimaryIDTemplate", &I::userPrimaryIDTemplate),
       Keyed("groupPrimaryIDTemplate", &I::groupPrimaryIDTemplate),
       Keyed("membershipRulesEnabled", &I::membershipRulesEnabled),
       Keyed("membershipBridgeEnabled", &I::membershipBridgeEnabled)});
  return kFields;
}

const Fields<LoginLockout>& LoginLockout::JsonFields() {
  // Without a Check, zero or negative numbers are not turned away at this level.
  static const Fields<LoginLockout> kFields(
      "system.LoginLockout",
      {Keyed("numberOfFailure", &LoginLockout::numberOfFailure),
       Keyed("failureCountTime", &LoginLockout::failureCountTime), Keyed("unlockTime", &LoginLockout::unlockTime)});
  return kFields;
}

const Fields<PasswordReset>& PasswordReset::JsonFields() {
  using P = PasswordReset;
  // Neither the sender nor the mail attribute is required by this code; both may be empty.
  static const Fields<P> kFields(
      "system.PasswordReset",
      {Keyed("temporaryExpTime", &P::temporaryExpTime), Keyed("resetExpTime", &P::resetExpTime),
       Keyed("mailSender", &P::mailSender), Keyed("requestMailTemplate", &P::requestMailTemplate),
       Keyed("successMailTemplate", &P::successMailTemplate), Keyed("ldapMailAttribute", &P::ldapMailAttribute)});
  return kFields;
}

const Fields<PasswordRetention>& PasswordRetention::JsonFields() {
  using P = PasswordRetention;
  static const Fields<P> kFields(
      "system.PasswordRetention",
      {Keyed("enabled", &P::enabled), Keyed("algorithm", &P::algorithm), Keyed("attributes", &P::attributes)});
  return kFields;
}

// Works in two stages. Stretch and comma rules apply to a disabled section too, because the
// attributes are stored either way; the algorithm and completeness rules apply only when enabled.
void PasswordRetention::Check(std::vector<base::Error>& errs) {
  for (EncryptedAttribute& a : attributes) {
    // Changes the record itself, which is why this Check is not const: 0 and -3 become 1, while 5
    // stays.
    if (a.stretch <= 0) a.stretch = 1;
    if (a.key.String().find(',') != std::string::npos) {
      errs.push_back(FieldError("attributes", "key cannot contain a comma"));
    }
  }
  if (!enabled) return;
  // Exact, case-sensitive comparison, so "aes256gcm" is refused. The rejected text is quoted in
  // the message.
  if (algorithm != "AES256GCM" && algorithm != "AES128CBC") {
    errs.push_back(FieldError("algorithm", "unsupported algorithm: " + base::Quote(algorithm)));
  }
  // Reported in addition to a bad algorithm; the loop below then has nothing to visit.
  if (attributes.empty()) {
    errs.push_back(FieldError("attributes", "require at least one attribute to enable the password retention"));
  }
  for (const EncryptedAttribute& a : attributes) {
    // Errors carry the key of the whole list and no index, so two unnamed attributes produce two
    // identical messages.
    if (a.name.empty()) errs.push_back(FieldError("attributes", "name is required"));
    if (a.key.Empty()) errs.push_back(FieldError("attributes", "key is required"));
  }
}

PasswordRetention PasswordRetention::PrintedForm() const {
  PasswordRetention c = *this;
  for (EncryptedAttribute& a : c.attributes) {
    // The key is masked in every case, but an empty password is left empty, so the printed form
    // shows that none is set.
    a.key = kMask;
    if (!a.password.Empty()) a.password = kMask;
  }
  return c;
}

base::log::Value PasswordRetention::LogValue() const {
  base::log::Value::Group attrs;
  // Attributes are nested under their own names instead of as one JSON array. Entries are
  // appended, so two attributes with the same name both appear.
  for (const EncryptedAttribute& a : attributes) attrs.push_back({a.name, a});
  return base::log::Value(
      base::log::Value::Group{{"enabled", enabled}, {"algorithm", algorithm}, {"attributes", std::move(attrs)}});
}

const Fields<SAML>& SAML::JsonFields() {
  static const Fields<SAML> kFields(
      "system.SAML",
      {Keyed("enabled", &SAML::enabled), Keyed("spEntityID", &SAML::spEntityID), Keyed("spRootURL", &SAML::spRootURL),
       Keyed("idpMetadataURL", &SAML::idpMetadataURL), Keyed("idpMetadata", &SAML::idpMetadata),
       Keyed("spTLSSkipVerifyFetchIdPMetadata", &SAML::spTLSSkipVerifyFetchIdPMetadata),
       Keyed("spAuthType", &SAML::spAuthType), Keyed("spRoleName", &SAML::spRoleName),
       Keyed("spCookieExpTime", &SAML::spCookieExpTime), Keyed("spCertificate", &SAML::spCertificate),
       Keyed("spPrivateKey", &SAML::spPrivateKey)});
  return kFields;
}

// Gathers every problem of an enabled section, including the key pair check, before returning. It
// parses local values only and does not fetch the metadata URL.
void SAML::Check(std::vector<base::Error>& errs) const {
  if (!enabled) return;
  if (spEntityID.empty()) errs.push_back(FieldError("spEntityID", "require SP entity ID"));
  if (spRootURL.String().empty()) errs.push_back(FieldError("spRootURL", "require SP root URL"));
  // One source of metadata is enough and having both is accepted. When both are missing the error
  // is filed under idpMetadataURL.
  if (idpMetadataURL.String().empty() && idpMetadata.String().empty()) {
    errs.push_back(FieldError("idpMetadataURL", "require either idpMetadataURL or idpMetadata"));
  }
  // Certificate and key are checked as a pair, so a failure is reported under a combined key that
  // names both.
  if (auto r = CheckX509KeyPair(spCertificate, spPrivateKey); !r) {
    errs.push_back(
        lib::conv::NewUnmarshalTypeWithFieldError("spCertificate(or spPrivateKey)", r.error().Text(), r.error()));
  }
}

SAML SAML::PrintedForm() const {
  SAML c = *this;
  // This member is a std::string, not a Secret, so the masking here is what keeps the key out of
  // LogValue.
  c.spPrivateKey = "***";
  return c;
}

base::log::Value SAML::LogValue() const { return LogGroup(PrintedForm()); }

const Fields<ServerInfra>& ServerInfra::JsonFields() {
  static const Fields<ServerInfra> kFields("system.ServerInfra",
                                           {Keyed("xffTrustIPRanges", &ServerInfra::xffTrustIPRanges)});
  return kFields;
}

void ServerInfra::Check(std::vector<base::Error>& errs) const {
  // Every range is tried, so each bad one gives its own error. An empty list passes, and there is
  // no enabled switch to skip the check.
  for (const std::string& range : xffTrustIPRanges.ToValue()) {
    if (auto r = ParseCIDR(range); !r) {
      // The wrapped error serves as both the message and the cause, so the two carry the same
      // "failed to parse" prefix.
      base::Error err = base::Wrap("failed to parse", r.error());
      errs.push_back(lib::conv::NewUnmarshalTypeWithFieldError("xffTrustIPRanges", err.Text(), err));
    }
  }
}

const Fields<SMTP>& SMTP::JsonFields() {
  static const Fields<SMTP> kFields(
      "system.SMTP",
      {Keyed("host", &SMTP::host), Keyed("port", &SMTP::port), Keyed("userName", &SMTP::userName),
       Keyed("password", &SMTP::password), Keyed("authMethod", &SMTP::authMethod), Keyed("useTLS", &SMTP::useTLS),
       Keyed("useSTARTTLS", &SMTP::useSTARTTLS), Keyed("secureSkip", &SMTP::secureSkip)});
  return kFields;
}

SMTP SMTP::PrintedForm() const {
  SMTP c = *this;
  // Only the password is hidden; host, user name and the TLS switches remain visible.
  c.password = kMask;
  return c;
}

const Fields<SourceActiveDirectory>& SourceActiveDirectory::JsonFields() {
  using S = SourceActiveDirectory;
  // The embedded entry has no key of its own: the LDAP settings sit at the top level of the body
  // next to pollingTime. That is why DecodeActiveDirectory can read the same body as an
  // LDAPCommon.
  static const Fields<S> kFields("system.SourceActiveDirectory",
                                 {{"", &S::common, base::json::kEmbedded}, Keyed("pollingTime", &S::pollingTime)});
  return kFields;
}

// Filled by position, in the order the struct declares its members.
SourceActiveDirectory SourceActiveDirectory::PrintedForm() const { return {common.Masked(), pollingTime}; }

base::log::Value SourceActiveDirectory::LogValue() const { return LogGroup(PrintedForm()); }

const Fields<SourceMicrosoftEntraID>& SourceMicrosoftEntraID::JsonFields() {
  using S = SourceMicrosoftEntraID;
  static const Fields<S> kFields(
      "system.SourceMicrosoftEntraID",
      {Keyed("enabled", &S::enabled), Keyed("tenantID", &S::tenantID), Keyed("clientID", &S::clientID),
       Keyed("clientSecret", &S::clientSecret), Keyed("scopes", &S::scopes),
       Keyed("userProperties", &S::userProperties), Keyed("groupProperties", &S::groupProperties),
       Keyed("excludeAttributes", &S::excludeAttributes), Keyed("pollingTime", &S::pollingTime)});
  return kFields;
}

// The three identifiers are tested independently, so all missing ones are reported at once. No
// connection is attempted, unlike for the LDAP sections.
void SourceMicrosoftEntraID::Check(std::vector<base::Error>& errs) const {
  if (!enabled) return;
  if (tenantID.empty()) errs.push_back(FieldError("tenantID", "require tenant ID"));
  if (clientID.empty()) errs.push_back(FieldError("clientID", "require client ID"));
  if (clientSecret.Empty()) errs.push_back(FieldError("clientSecret", "require client secret"));
}

SourceMicrosoftEntraID SourceMicrosoftEntraID::PrintedForm() const {
  SourceMicrosoftEntraID c = *this;
  c.clientSecret = kMask;
  return c;
}

const Fields<SourceOpenLDAP>& SourceOpenLDAP::JsonFields() {
  // A single embedded entry, so the JSON form is that of LDAPCommon without a wrapping object.
  static const Fields<SourceOpenLDAP> kFields("system.SourceOpenLDAP",
                                              {{"", &SourceOpenLDAP::common, base::json::kEmbedded}});
  return kFields;
}

SourceOpenLDAP SourceOpenLDAP::PrintedForm() const { return {common.Masked()}; }

const Fields<XOAUTH2>& XOAUTH2::JsonFields() {
  static const Fields<XOAUTH2> kFields(
      "system.XOAUTH2", {Keyed("clientID", &XOAUTH2::clientID), Keyed("clientSecret", &XOAUTH2::clientSecret),
                         Keyed("refreshToken", &XOAUTH2::refreshToken), Keyed("authURL", &XOAUTH2::authURL),
                         Keyed("tokenURL", &XOAUTH2::tokenURL)});
  return kFields;
}

XOAUTH2 XOAUTH2::PrintedForm() const {
  // Both the client secret and the refresh token are credentials, so both are replaced in the
  // copy.
  XOAUTH2 c = *this;
  c.clientSecret = kMask;
  c.refreshToken = kMask;
  return c;
}

// ---- by name ----

const std::vector<std::string>& SectionNames() {
  // Kept in the same order as the Section alternatives: index 3 is "loginLockout" here and
  // LoginLockout there. A new section needs an entry here, in the variant and in kDecoders.
  static const std::vector<std::string> kNames = {
      "auth",   "authOpenLDAP", "idFederation", "loginLockout",          "passwordReset",          "passwordRetention",
      "saml",   "serverInfra",  "smtp",         "sourceActiveDirectory", "sourceMicrosoftEntraID", "sourceOpenLDAP",
      "xoauth2"};
  return kNames;
}

base::Result<Section> DecodeSection(std::string_view name, std::string_view body) {
  using Decoder = base::Result<Section> (*)(std::string_view);
  // Found by name, so the order is free, but each name must match its spelling in SectionNames.
  static const std::pair<std::string_view, Decoder> kDecoders[] = {
      {"auth", &Decode<Auth>},
      {"authOpenLDAP", &Decode<AuthOpenLDAP>},
      {"idFederation", &Decode<IDFederation>},
      {"loginLockout", &Decode<LoginLockout>},
      {"passwordReset", &Decode<PasswordReset>},
      {"passwordRetention", &Decode<PasswordRetention>},
      {"saml", &Decode<SAML>},
      {"serverInfra", &Decode<ServerInfra>},
      {"smtp", &Decode<SMTP>},
      {"sourceActiveDirectory", &Decode<SourceActiveDirectory>},
      {"sourceMicrosoftEntraID", &Decode<SourceMicrosoftEntraID>},
      {"sourceOpenLDAP", &Decode<SourceOpenLDAP>},
      {"xoauth2", &Decode<XOAUTH2>},
  };
  for (const auto& [section, decode] : kDecoders) {
    if (section != name) continue;
    // Checked ahead of decoding so that broken JSON returns its syntax error directly instead of
    // going through field error collection. The name is matched first, so an unknown section is
    // reported even when its body is broken too.
    if (auto checked = base::json::Check(body); !checked) return base::Fail(checked.error());
    return decode(body);
  }
  return base::Fail("unsupported section: " + std::string(name));
}

}  // namespace server::core::setting::system
