// The maintenance interface keeps its methods at the slots a host calls, under its own
// identifier.

#include "contract/slot_table.h"
#include "tamsora/database_maintenance.h"

namespace tamsora {
namespace {

using test::SlotRow;
using test::SlotsMatch;
using test::XQInterfaceRows;

TEST(InterfaceSlots, DatabaseMaintenance) {
  using I = IDatabaseMaintenance;
  using S = const std::string&;
  EXPECT_TRUE(SlotsMatch<I>(XQInterfaceRows<I>() + std::vector<SlotRow>{
                                                       TAMSORA_SLOT(I, IntegrityCheck, 7),
                                                       TAMSORA_SLOT_OF(I, Backup, void(S), 8),
                                                       TAMSORA_SLOT_OF(I, Backup, void(S, S), 9),
                                                       TAMSORA_SLOT(I, ChangeKey, 10),
                                                   }));
  EXPECT_EQ(I::IID.ToString(), "{E6D402DB-DBFA-49AA-AF4F-AEB5060DE4C5}");
}

}  // namespace
}  // namespace tamsora
