// The change-apply interface keeps its method at the slot a host calls, under its own identifier.

#include "contract/slot_table.h"
#include "tamsora/change_apply.h"

namespace tamsora {
namespace {

using test::SlotRow;
using test::SlotsMatch;
using test::XQInterfaceRows;

TEST(InterfaceSlots, ChangeApply) {
  using I = IChangeApply;
  EXPECT_TRUE(SlotsMatch<I>(XQInterfaceRows<I>() + std::vector<SlotRow>{
                                                       TAMSORA_SLOT(I, ApplyUpdates, 7),
                                                   }));
  EXPECT_EQ(I::IID.ToString(), "{2D748AFA-4D3A-4CCF-96A1-CA0BF8939561}");
}

}  // namespace
}  // namespace tamsora
