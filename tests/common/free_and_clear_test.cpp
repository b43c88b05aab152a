/*
 * Checks that FreeAndClear empties a raw or owning pointer variable before the object is
 * destroyed. The watched object points back at its holder and reports from its destructor what it
 * finds there.
 */
#include "common/free_and_clear.h"

#include <gtest/gtest.h>

#include <memory>

namespace tamsora::common {
namespace {

// Records whether its holder variable was already cleared when it died.
struct TWatched {
  TWatched** RawHolder = nullptr;
  std::unique_ptr<TWatched>* OwnedHolder = nullptr;
  // Must be set before the object dies, because the destructor writes through it unconditionally.
  bool* ClearedFirst;
  ~TWatched() {
    *ClearedFirst = (RawHolder != nullptr && *RawHolder == nullptr) ||
                    (OwnedHolder != nullptr && *OwnedHolder == nullptr);
  }
};

TEST(FreeAndClear, ClearsTheVariableBeforeTheObjectDies) {
  bool clearedFirst = false;
  TWatched* raw = new TWatched{};
  raw->RawHolder = &raw;
  raw->ClearedFirst = &clearedFirst;
  FreeAndClear(raw);
  EXPECT_EQ(raw, nullptr);
  EXPECT_TRUE(clearedFirst);

  // Reset so that the second case cannot pass on the first one's result.
  clearedFirst = false;
  auto owned = std::make_unique<TWatched>();
  owned->OwnedHolder = &owned;
  owned->ClearedFirst = &clearedFirst;
  FreeAndClear(owned);
  EXPECT_EQ(owned, nullptr);
  EXPECT_TRUE(clearedFirst);

  TWatched* none = nullptr;
  FreeAndClear(none);  // nothing held: nothing happens
  EXPECT_EQ(none, nullptr);
}

}  // namespace
}  // namespace tamsora::common
