// The statement-effect interface keeps its methods at the slots a host calls, under its own
// identifier.

#include "contract/slot_table.h"
#include "tamsora/statement_effect.h"

namespace tamsora {
namespace {

using test::SlotRow;
using test::SlotsMatch;
using test::XQInterfaceRows;

TEST(InterfaceSlots, StatementEffect) {
  using I = IStatementEffect;
  EXPECT_TRUE(SlotsMatch<I>(XQInterfaceRows<I>() + std::vector<SlotRow>{
                                                       TAMSORA_SLOT(I, ExecSQLRowsAffected, 7),
                                                       TAMSORA_SLOT(I, PrimaryKeyColumns, 8),
                                                   }));
  EXPECT_EQ(I::IID.ToString(), "{095DACF4-1A10-492B-B38F-338F36060361}");
}

}  // namespace
}  // namespace tamsora
