/*
 * Turns a JSON script into rules with queues of answers, hands these out request by request, and
 * can hold one upload part-way. Load builds a new rule list and swaps it in once all of it is
 * valid; Take uses up one serving from the first matching rule with answers left, and
 * FaultAnswer::Reply makes a reply of it. BodyHold works apart from the rules: a thread waits in
 * OnBody until another calls Release.
 */
#include "sandbox/faults.h"

namespace sandbox {
namespace {

bool Matches(const std::string& pattern, const std::string& path) {
  if (pattern.ends_with('*')) return path.starts_with(std::string_view(pattern).substr(0, pattern.size() - 1));
  return pattern == path;
}

bool MethodMatches(const std::string& want, const std::string& method) {
  if (want.empty() || want == "*") return true;
  if (want.size() != method.size()) return false;
  for (size_t i = 0; i < want.size(); ++i) {
    // Only the rule's side is upper-cased, so a rule's "post" matches the request method "POST".
    if (std::toupper(static_cast<unsigned char>(want[i])) != method[i]) return false;
  }
  return true;
}

base::Error Invalid(const std::string& why) { return base::Error("invalid fault script: " + why); }

// Reads one answer. A member of the wrong JSON type makes nlohmann throw,
// which Load turns into an error; the answer's own limits give errors here.
base::Result<FaultAnswer> ParseAnswer(const nlohmann::ordered_json& a) {
  if (!a.is_object()) return base::Fail(Invalid("an answer must be an object"));
  FaultAnswer out;
  out.status = a.value("status", 0);
  if (a.contains("body")) out.body = a.at("body");
  if (a.contains("headers")) {
    for (const auto& [k, v] : a.at("headers").items()) out.headers[k] = v.get<std::string>();
  }
  out.delay_ms = a.value("delay_ms", 0);
  out.drop = a.value("drop", false);
  if (a.contains("cut_after_bytes")) {
    // A parsed -1 is a signed number and 1.5 a float, so both stop here; get<uint64_t> would
    // convert them without an error.
    if (!a.at("cut_after_bytes").is_number_unsigned()) return base::Fail(Invalid("cut_after_bytes must be a count"));
    out.cut_after = a.at("cut_after_bytes").get<uint64_t>();
  }
  out.times = a.value("times", 1);
  // A body alone implies 200. Answers that only delay, drop or cut keep status 0, which the range
  // check below lets through.
  if (out.status == 0 && out.body) out.status = 200;
  if (out.status != 0 && (out.status < 100 || out.status > 599)) {
    return base::Fail(Invalid("status out of range: " + std::to_string(out.status)));
  }
  if (out.delay_ms < 0 || out.delay_ms > 600000) {
    return base::Fail(Invalid("delay_ms must be within 0..600000"));
  }
  if (out.times < 0) return base::Fail(Invalid("times must not be negative"));
  return out;
}

nlohmann::ordered_json AnswerJson(const FaultAnswer& a) {
  nlohmann::ordered_json j = {
      {"status", a.status}, {"delay_ms", a.delay_ms}, {"drop", a.drop}, {"times", a.times}, {"headers", a.headers}};
  if (a.body) j["body"] = *a.body;
  if (a.cut_after) j["cut_after_bytes"] = *a.cut_after;
  return j;
}

}  // namespace

HttpReply FaultAnswer::Reply() const {
  HttpReply r;
  // Replaces the whole reply, so it must come before the fields set below.
  if (body && !body->is_string()) r = HttpReply::Json(status, *body);
  r.status = status;
  r.drop = drop;
  r.cut_after = cut_after;
  if (body && body->is_string()) r.body = body->get<std::string>();
  for (const auto& [k, v] : headers) {
    // Names are compared in canonical form, so a script's "content-type" takes the place of a
    // "Content-Type" already set instead of being sent beside it.
    std::erase_if(r.headers, [&](const auto& h) { return CanonicalHeaderName(h.first) == CanonicalHeaderName(k); });
    r.headers.emplace_back(k, v);
  }
  return r;
}

base::Result<> FaultScript::Load(const nlohmann::ordered_json& script) {
  const nlohmann::ordered_json& list = script.is_object() && script.contains("rules") ? script["rules"] : script;
  if (!list.is_array()) return base::Fail("a fault script is a list of rules");
  std::vector<Rule> rules;
  try {
    for (const auto& r : list) {
      if (!r.is_object()) return base::Fail("a rule must be an object");
      Rule rule;
      rule.method = r.value("method", "");
      rule.path = r.value("path", "");
      if (rule.path.empty()) return base::Fail("a rule needs a path");
      for (const auto& a : r.value("answers", nlohmann::ordered_json::array())) {
        auto answer = ParseAnswer(a);
        if (!answer) return base::Fail(answer.error());
        rule.answers.push_back(*std::move(answer));
      }
      rules.push_back(std::move(rule));
    }
  } catch (const std::exception& e) {
    return base::Fail(Invalid(e.what()));
  }
  // Locks only for the swap, so Take is not held up while a script is parsed.
  std::lock_guard lock(mu_);
  rules_ = std::move(rules);
  return {};
}

void FaultScript::Clear() {
  std::lock_guard lock(mu_);
  rules_.clear();
}

std::optional<FaultAnswer> FaultScript::Take(const std::string& method, const std::string& path) {
  std::lock_guard lock(mu_);
  for (Rule& rule : rules_) {
    // A rule whose answers are used up is passed over, so a later rule for the same path gets its
    // turn.
    if (rule.answers.empty() || !MethodMatches(rule.method, method) || !Matches(rule.path, path)) {
      continue;
    }
    FaultAnswer& front = rule.answers.front();
    FaultAnswer taken = front;
    // With times 2 the first request leaves 1 and the second reaches 0 and removes the answer.
    // With times 0 the answer stays in front, so those queued behind it are not reached. The copy
    // above is needed because pop_front destroys the answer.
    if (front.times > 0 && --front.times == 0) rule.answers.pop_front();
    return taken;
  }
  return std::nullopt;
}

nlohmann::ordered_json FaultScript::Remaining() const {
  std::lock_guard lock(mu_);
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const Rule& rule : rules_) {
    nlohmann::ordered_json answers = nlohmann::ordered_json::array();
    for (const FaultAnswer& a : rule.answers) answers.push_back(AnswerJson(a));
    out.push_back({{"method", rule.method}, {"path", rule.path}, {"answers", answers}});
  }
  return out;
}

void BodyHold::Arm(std::string path, uint64_t after_bytes) {
  std::lock_guard lock(mu_);
  path_ = std::move(path);
  after_ = after_bytes;
}

void BodyHold::OnBody(const std::string& path, uint64_t received) {
  std::unique_lock lock(mu_);
  if (!path_ || *path_ != path || received < after_) return;
  // Disarms before waiting, so other requests to the same path pass meanwhile.
  path_.reset();
  held_ = true;
  held_at_ = received;
  const uint64_t releases = releases_;
  // Waits for the count to change, so a spurious wakeup does not end the hold. The wait gives up
  // mu_, which lets Status and Release run.
  cv_.wait(lock, [&] { return releases_ != releases; });
  held_ = false;
}

nlohmann::ordered_json BodyHold::Status() const {
  std::lock_guard lock(mu_);
  // held_at_ is not reset on release, so bodySize keeps the size of the last hold.
  return {{"armed", path_.has_value()}, {"held", held_}, {"bodySize", held_at_}};
}

void BodyHold::Release() {
  {
    std::lock_guard lock(mu_);
    path_.reset();
    // A call with nothing held does not let a later request through: if it raises the count to 4,
    // the next held request notes 4 and waits for 5.
    ++releases_;
  }
  cv_.notify_all();
}

}  // namespace sandbox
