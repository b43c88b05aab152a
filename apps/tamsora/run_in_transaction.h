// One transaction of a command's work on its provider: begun, the work run, then committed or
// (for work that must leave the database as it was) rolled back; a failure of the work rolls
// back what is open and propagates. Used by the command's thread.
#pragma once

#include "tamsora/data_provider.h"

namespace tamsora::tool {

enum class TTransactionEnd { Commit, Rollback };

template <class Work>
void RunInTransaction(IDataProvider& provider, TTransactionEnd end, Work work) {
  provider.BeginTransaction();
  try {
    work();
    if (end == TTransactionEnd::Commit) {
      provider.CommitTransaction();
    } else {
      provider.RollbackTransaction();
    }
  } catch (...) {
    if (provider.InTransaction()) provider.RollbackTransaction();
    throw;
  }
}

}  // namespace tamsora::tool
