// The provider's dialect interface keeps its one method at the slot a host calls, under its own
// identifier, and its values are the ones hosts compile against.

#include "contract/slot_table.h"
#include "tamsora/sql_dialect.h"

namespace tamsora {
namespace {

using test::SlotRow;
using test::SlotsMatch;
using test::XQInterfaceRows;

TEST(InterfaceSlots, SQLDialect) {
  EXPECT_TRUE(
      SlotsMatch<ISQLDialect>(XQInterfaceRows<ISQLDialect>() +
                              std::vector<SlotRow>{TAMSORA_SLOT(ISQLDialect, GetSQLDialect, 7)}));
  EXPECT_EQ(ISQLDialect::IID.ToString(), "{FEFE2CAA-AB17-4F31-A06D-07509374DD01}");
  EXPECT_EQ(static_cast<std::int32_t>(TSQLDialect::SQLite), 0);
  EXPECT_EQ(static_cast<std::int32_t>(TSQLDialect::PostgreSQL), 1);
}

}  // namespace
}  // namespace tamsora
