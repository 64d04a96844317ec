// The reporting log handler: writes every record through an inner line
// handler and reports every Error record to the server as a history record.
#pragma once

#include <memory>
#include <string>

#include "base/core/chrono.h"
#include "base/core/error.h"
#include "base/log/log.h"
#include "client/api/client.h"

namespace client::log {

class Handler : public base::log::Handler {
 public:
  // The longest a report may take, its retries included.
  static constexpr std::chrono::seconds kReportTimeout{5};

  Handler(std::shared_ptr<base::log::Handler> inner, api::Client* client, std::string failedType);

  bool Enabled(base::log::Level level) const override { return inner_->Enabled(level); }
  void Handle(const base::log::Record& record) override;

 private:
  std::shared_ptr<base::log::Handler> inner_;
  api::Client* client_;  // lives for the whole run
  std::string failedType_;
};

// Switches the process logger to JSON lines (shared options, standard error).
void UseJsonFormat();

// Replaces the process logger by a reporting Handler around a JSON or text
// line handler.
void InitLogger(api::Client* client, const std::string& failedType, bool use_json);

}  // namespace client::log
