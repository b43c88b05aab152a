// TDBInitializer (unit Tamsora_DataPersistence_InitializerImpl): brings a database up to date when
// a connection first activates its provider. Initialize evaluates every configured
// initialization (services/initializer_items.h) against the provider, collects the statements
// of those whose conditions hold, and runs them all in one transaction: all are applied or, when
// one fails, none.
//
// Published property: Initializations (read-only, owned). Published method: Initialize.
// Threads: Initialize runs on the caller's thread; the provider serialises its own statements.
// The configuration is filled before the first use and only read afterwards.
#pragma once

#include <memory>

#include "common/invokable_object.h"
#include "services/initializer_items.h"
#include "tamsora/db_initializer.h"

namespace tamsora::services {

class TDBInitializer
    : public common::TXQImplements<common::TXQInvokableInterfacedObject, IDBInitializer> {
  TAMSORA_CLASS(TDBInitializer, common::TXQInvokableInterfacedObject)

  ~TDBInitializer() override;
  TDBInitializer(const TDBInitializer&) = delete;
  TDBInitializer& operator=(const TDBInitializer&) = delete;

  TInitializations* GetInitializations() const { return Initializations_.get(); }

  // Nothing for a nil provider. Collection phase: for each initialization with at least one
  // statement whose Conditions.Check holds, its statements that are not blank, in order; an
  // initialization without statements runs no query. Errors of this phase propagate (nothing has
  // run). Then, when anything was collected: BeginTransaction (its error propagates), every
  // statement, CommitTransaction; a failure after the begin rolls back and is discarded.
  // Keeps no state between calls.
  void Initialize(IDataProvider* dataProvider) override;

 protected:
  TDBInitializer();

 private:
  std::unique_ptr<TInitializations> Initializations_;
};

}  // namespace tamsora::services
