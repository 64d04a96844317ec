// The part shared by the text and JSON handlers: level check, and one whole
// line per record handed to the sink under a lock.
#pragma once

#include <mutex>
#include <string>

#include "base/log/log.h"

namespace base::log {

class LineHandler : public Handler {
 public:
  explicit LineHandler(HandlerOptions options) : options_(std::move(options)) {}

  bool Enabled(Level level) const override;
  void Handle(const Record& record) override;

 protected:
  // Appends the record's line, newline included.
  virtual void Format(const Record& record, std::string& out) const = 0;
  bool AddSource() const { return options_.add_source; }

 private:
  HandlerOptions options_;
  std::mutex mu_;
};

}  // namespace base::log
