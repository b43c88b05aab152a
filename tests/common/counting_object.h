// A reference-counted test object that reports its destruction, so that tests observe when an
// object dies instead of assuming it. It keeps the class descriptor of TXQInterfacedObject.
#pragma once

#include <atomic>

#include "common/interfaced_object.h"

namespace tamsora::common::test {

// Counts destructions of the objects created with a given counter.
struct TDestructions {
  std::atomic<int> Count{0};
};

class TCountedObject : public TXQInterfacedObject {
 public:
  ~TCountedObject() override { Destructions_->Count.fetch_add(1); }

 protected:
  explicit TCountedObject(TDestructions* destructions) : Destructions_(destructions) {}

 private:
  TDestructions* Destructions_;
};

}  // namespace tamsora::common::test
