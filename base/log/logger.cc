/*
 * Turns log calls into records and keeps the process-wide handler. The free functions take a
 * Logger from Default() and log through it after the mutex is released, so a slow handler does not
 * hold up SetDefault.
 */
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <utility>

#include "base/log/log.h"

namespace base::log {

namespace {

struct ProcessLogger {
  std::mutex mu;
  std::shared_ptr<Handler> handler = NewTextHandler(HandlerOptions{});
};

// Built on first use, so logging works even from another file's static initialiser.
ProcessLogger& Process() {
  static ProcessLogger p;
  return p;
}

}  // namespace

void Logger::Log(Level level, std::string_view msg, std::initializer_list<Attr> attrs, std::source_location loc) const {
  // Checked before the list is copied, so a dropped record costs no vector.
  if (!handler_ || !handler_->Enabled(level)) return;
  Log(level, msg, std::vector<Attr>(attrs), loc);
}

void Logger::Log(Level level, std::string_view msg, std::vector<Attr> attrs, std::source_location loc) const {
  if (!handler_ || !handler_->Enabled(level)) return;
  Record r;
  r.time = Now();
  r.level = level;
  r.source = loc;
  r.message = std::string(msg);
  r.attrs = std::move(attrs);
  handler_->Handle(r);
}

void SetDefault(std::shared_ptr<Handler> h) {
  ProcessLogger& p = Process();
  std::lock_guard lock(p.mu);
  p.handler = std::move(h);
}

Logger Default() {
  ProcessLogger& p = Process();
  std::lock_guard lock(p.mu);
  // The Logger shares ownership: a handler replaced meanwhile lives until its last user is
  // finished.
  return Logger(p.handler);
}

ScopedDefault::ScopedDefault() {
  ProcessLogger& p = Process();
  std::lock_guard lock(p.mu);
  saved_ = p.handler;
}

// Overwrites whatever handler is set by then, so nested scopes must end in reverse order.
ScopedDefault::~ScopedDefault() { SetDefault(std::move(saved_)); }

void Debug(std::string_view msg, std::initializer_list<Attr> attrs, std::source_location loc) {
  Default().Log(Level::kDebug, msg, attrs, loc);
}
void Info(std::string_view msg, std::initializer_list<Attr> attrs, std::source_location loc) {
  Default().Log(Level::kInfo, msg, attrs, loc);
}
void Warn(std::string_view msg, std::initializer_list<Attr> attrs, std::source_location loc) {
  Default().Log(Level::kWarn, msg, attrs, loc);
}
void Error(std::string_view msg, std::initializer_list<Attr> attrs, std::source_location loc) {
  Default().Log(Level::kError, msg, attrs, loc);
}

}  // namespace base::log
