// Everything the sandbox keeps between requests. Each store guards itself,
// so route handlers share one State across connection threads.
#pragma once

#include "sandbox/config.h"
#include "sandbox/csv.h"
#include "sandbox/directory.h"
#include "sandbox/documents.h"
#include "sandbox/faults.h"
#include "sandbox/history_store.h"
#include "sandbox/operations.h"
#include "sandbox/request_log.h"
#include "sandbox/tokens.h"

namespace sandbox {

struct State {
  explicit State(Config cfg) : config(std::move(cfg)), tokens(config.access_ttl, config.refresh_ttl) {
    directory.SeedUsers(config.seed_users);
  }

  // Back to the state right after start-up (the configuration stays).
  void Reset() {
    hold.Release();
    tokens.Clear();
    faults.Clear();
    requests.Clear();
    histories.Clear();
    csv.Clear();
    schedules.Clear();
    tasks.Clear();
    directory.Clear();
    directory.SeedUsers(config.seed_users);
  }

  const Config config;
  TokenStore tokens;
  FaultScript faults;
  BodyHold hold;
  RequestLog requests;
  HistoryStore histories;
  // Batch and server operations.
  CsvBatches csv{histories};
  DocumentStore schedules{"scheduleID"};
  DocumentStore tasks{"id"};
  ServerClock server;
  Directory directory;
};

}  // namespace sandbox
