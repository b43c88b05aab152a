// The database initializer contract: IDBInitializer brings a database up to date the first time
// a connection activates its provider. Slots are the vtable positions; the own method starts at
// slot 7. An initializer is used by one caller at a time; the provider serialises its own work.
#pragma once

#include "tamsora/data_provider.h"
#include "tamsora/interface.h"

namespace tamsora {

struct IDBInitializer : IXQInterface {
  static constexpr TGUID IID = iid::IDBInitializer;
  // Evaluates every configured condition against dataProvider, then runs the statements of the
  // initializations whose conditions hold in one transaction of dataProvider. Nothing happens
  // for a nil provider. A failing condition query propagates before any statement ran; a
  // failing statement or commit rolls the transaction back and is not reported to the caller.
  virtual void Initialize(IDataProvider* dataProvider) = 0;  // 7

 protected:
  ~IDBInitializer() = default;
};

}  // namespace tamsora
