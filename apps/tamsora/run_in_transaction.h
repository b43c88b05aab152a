// One transaction of a command's work on its provider: begun, the work run, then committed or
// (for work that must leave the database as it was) rolled back; a failure of the work rolls
// back what is open and propagates. Work that commits runs again when the server ends the
// transaction for a conflict (RunTransaction of tamsora/transaction_retry.h), up to attempts
// runs in all (the command's --attempts). Used by the command's thread.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>

#include "tamsora/data_provider.h"
#include "tamsora/transaction_retry.h"

namespace tamsora::tool {

enum class TTransactionEnd { Commit, Rollback };

// Adds --attempts (1 to kMaxTransactionAttempts, default 1) to a command whose work commits.
inline void AddAttemptsOption(CLI::App& command, std::int32_t& attempts) {
  command
      .add_option("--attempts", attempts,
                  "runs of the transaction in all when the server ends it for a serialization "
                  "failure or a deadlock (SQLSTATE 40001, 40P01)")
      ->check(CLI::Range(1, kMaxTransactionAttempts))
      ->capture_default_str();
}

// attempts applies to TTransactionEnd::Commit only: work that is rolled back runs once.
template <class Work>
void RunInTransaction(IDataProvider& provider, TTransactionEnd end, Work work,
                      std::int32_t attempts = 1) {
  if (end == TTransactionEnd::Commit) {
    RunTransaction(provider, attempts, work);
    return;
  }
  provider.BeginTransaction();
  try {
    work();
    provider.RollbackTransaction();
  } catch (...) {
    if (provider.InTransaction()) provider.RollbackTransaction();
    throw;
  }
}

}  // namespace tamsora::tool
