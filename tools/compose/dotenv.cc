/*
 * Parses the text of an env file into a map of variables, in one forward pass over a view of the
 * text. The parser skips blanks and comments, reads one statement, stores its variable and repeats
 * until the text ends or a statement fails. Each value is substituted from the map as filled so
 * far, so the order of the lines matters. The position and the line counter move together, because
 * errors are reported by line.
 */
#include "tools/compose/dotenv.h"

#include "base/fs/read.h"
#include "base/gotext/strconv.h"
#include "tools/compose/interpolation.h"

namespace tools::compose {
namespace {

// The newline is left out on purpose: it ends a statement and has to be counted, so callers deal
// with it themselves.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

bool KeyChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '-' || c == '[' || c == ']';
}

// Double-quoted escapes: \n, \r, \t, and any other character taken as
// itself; "\$" becomes "$$" so that substitution leaves a literal dollar.
std::string ExpandEscapes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    switch (c) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case '$':
        out += "$$";
        break;
      default:
        out += c;
    }
  }
  return out;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : src_(text) {}

  base::Result<Variables> Run() {
    while (true) {
      SkipBlankLinesAndComments();
      // The text may end right after a statement without a final newline; an empty text gives an
      // empty map.
      if (pos_ >= src_.size()) return vars_;
      if (auto ok = Statement(); !ok) return base::Fail(ok.error());
    }
  }

 private:
  base::Error Fail(const std::string& text) const { return base::Error("line " + std::to_string(line_) + ": " + text); }

  void SkipBlankLinesAndComments() {
    while (pos_ < src_.size()) {
      const char c = src_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (IsBlank(c)) {
        ++pos_;
      } else if (c == '#') {
        // Stops in front of the newline, so the next round of the loop counts it.
        SkipLine();
      } else {
        return;
      }
    }
  }

  void SkipLine() {
    while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
  }

  std::string_view RestOfLine() const {
    const size_t end = src_.find('\n', pos_);
    return src_.substr(pos_, end == std::string_view::npos ? std::string_view::npos : end - pos_);
  }

  base::Result<void> Statement() {
    // The word counts as a prefix only when a blank follows: in "export=1" and "exported=1" it
    // belongs to the name.
    if (src_.substr(pos_).starts_with("export") && pos_ + 6 < src_.size() && IsBlank(src_[pos_ + 6])) {
      pos_ += 6;
      while (pos_ < src_.size() && IsBlank(src_[pos_])) ++pos_;
    }
    const size_t key_start = pos_;
    while (pos_ < src_.size() && KeyChar(src_[pos_])) ++pos_;
    std::string key(src_.substr(key_start, pos_ - key_start));
    while (pos_ < src_.size() && IsBlank(src_[pos_])) ++pos_;
    if (pos_ >= src_.size() || src_[pos_] == '\n') {
      // A bare name takes its value from the environment, which a project's
      // .env does not consult: nothing is defined.
      if (key.empty()) return base::Fail(Fail("missing variable name"));
      return {};
    }
    const char sep = src_[pos_];
    // For "BAD KEY=1" the name ends at the blank, the blank is skipped, and the K found here is
    // refused.
    if (sep != '=' && sep != ':') {
      return base::Fail(Fail("unexpected character in variable name"));
    }
    if (key.empty()) return base::Fail(Fail("missing variable name"));
    ++pos_;
    while (pos_ < src_.size() && IsBlank(src_[pos_])) ++pos_;
    // The blanks skipped above do not include the newline, so "EMPTY=" arrives here at the end of
    // its line and yields an empty value.
    auto value = Value();
    if (!value) return base::Fail(value.error());
    // Stored after the value has been substituted, so a redefinition can use the previous value:
    // "A=1" followed by "A=${A}2" gives 12.
    vars_[key] = std::move(*value);
    return {};
  }

  base::Result<std::string> Substitute(std::string_view text) const {
    return Interpolate(text, [this](const std::string& name) -> std::optional<std::string> {
      auto it = vars_.find(name);
      if (it == vars_.end()) return std::nullopt;
      return it->second;
    });
  }

  base::Result<std::string> Value() {
    if (pos_ >= src_.size() || (src_[pos_] != '"' && src_[pos_] != '\'')) {
      std::string_view v = RestOfLine();
      // Moves over the whole line, comment included, before the value is cut. The newline stays
      // for the caller to count.
      pos_ += v.size();
      // The space is part of the match, so "a#b" stays whole while "padded value # comment" is cut
      // after "value".
      if (const size_t hash = v.find(" #"); hash != std::string_view::npos) v = v.substr(0, hash);
      while (!v.empty() && IsBlank(v.back())) v.remove_suffix(1);
      auto out = Substitute(v);
      if (!out) return base::Fail(Fail(out.error().Text()));
      return out;
    }
    const char quote = src_[pos_];
    const size_t start = pos_ + 1;
    // The scan may run over many lines; an unterminated value is reported at the line where it
    // opened.
    const int first_line = line_;
    bool escaped = false;
    for (size_t i = start; i < src_.size(); ++i) {
      const char c = src_[i];
      // Comes before the escape test so that a newline after a backslash is counted too.
      if (c == '\n') ++line_;
      // The character after a backslash cannot close the value, whatever it is; this is how \"
      // stays inside.
      if (escaped) {
        escaped = false;
        continue;
      }
      if (c == '\\') {
        escaped = true;
        continue;
      }
      if (c != quote) continue;
      std::string_view raw = src_.substr(start, i - start);
      pos_ = i + 1;
      // Only blanks and a comment may follow on the line.
      while (pos_ < src_.size() && IsBlank(src_[pos_])) ++pos_;
      if (pos_ < src_.size() && src_[pos_] != '\n' && src_[pos_] != '#') {
        return base::Fail(Fail("unexpected text after quoted value"));
      }
      SkipLine();
      if (quote == '\'') return std::string(raw);
      // Escapes go first: \$TAG becomes $$TAG, which substitution turns into a literal $TAG. The
      // other way round, $TAG would already have been replaced.
      auto out = Substitute(ExpandEscapes(raw));
      if (!out) return base::Fail(Fail(out.error().Text()));
      return out;
    }
    line_ = first_line;
    return base::Fail(Fail("unterminated quoted value"));
  }

  // Only a view: the text must outlive the parser, which holds here because parsing ends within
  // ParseDotEnv.
  std::string_view src_;
  size_t pos_ = 0;
  int line_ = 1;
  Variables vars_;
};

}  // namespace

base::Result<Variables> ParseDotEnv(std::string_view text) { return Parser(text).Run(); }

base::Result<Variables> ReadDotEnv(const std::string& path) {
  auto text = base::fs::ReadRegularFile(path, {kMaxDotEnv, ".env file"});
  if (!text) return base::Fail(base::Wrap("failed to read " + path, text.error()));
  auto vars = ParseDotEnv(*text);
  if (!vars) return base::Fail(base::Wrap("failed to read " + path, vars.error()));
  return vars;
}

}  // namespace tools::compose
