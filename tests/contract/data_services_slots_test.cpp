// The connection, initializer and data-control interfaces keep their methods at the slots a host
// calls, overloads included.

#include <cstdint>
#include <string>

#include "contract/slot_table.h"
#include "tamsora/data_control.h"
#include "tamsora/db_connection.h"
#include "tamsora/db_initializer.h"

namespace tamsora {
namespace {

using test::SlotRow;
using test::SlotsMatch;
using test::XQInterfaceRows;

// Seven inherited rows and the fifteen here must cover slots 0 to 21. A method inserted before
// Open would push Open from 17 to 18 and shift those after it, and the vtable would then have 23
// slots against 22 rows.
TEST(InterfaceSlots, DBConnection) {
  // The + comes from tamsora::test without a using-declaration: argument-dependent lookup finds it
  // through SlotRow.
  EXPECT_TRUE(SlotsMatch<IDBConnection>(
      XQInterfaceRows<IDBConnection>() +
      std::vector<SlotRow>{
          TAMSORA_SLOT(IDBConnection, GetPoolCount, 7),
          TAMSORA_SLOT(IDBConnection, GetBusyCount, 8),
          TAMSORA_SLOT(IDBConnection, GetAutoBalance, 9),
          TAMSORA_SLOT(IDBConnection, SetAutoBalance, 10),
          TAMSORA_SLOT(IDBConnection, GetPoolSize, 11),
          TAMSORA_SLOT(IDBConnection, SetPoolSize, 12),
          TAMSORA_SLOT(IDBConnection, GetMinCount, 13),
          TAMSORA_SLOT(IDBConnection, SetMinCount, 14),
          TAMSORA_SLOT(IDBConnection, GetMaxCount, 15),
          TAMSORA_SLOT(IDBConnection, SetMaxCount, 16), TAMSORA_SLOT(IDBConnection, Open, 17),
          TAMSORA_SLOT(IDBConnection, Close, 18), TAMSORA_SLOT(IDBConnection, Connected, 19),
          TAMSORA_SLOT(IDBConnection, GetProvider, 20),
          TAMSORA_SLOT(IDBConnection, ReleaseProvider, 21)}));
  // The slot check does not look at the IID, so its text is compared separately; EXPECT lets both
  // results show in one run.
  EXPECT_EQ(IDBConnection::IID.ToString(), "{86770642-F994-46F0-89AC-9BA769CC37DD}");
}

TEST(InterfaceSlots, DBInitializer) {
  // With one method of its own the vtable must end at slot 7. A second virtual method after
  // Initialize would fail the size comparison even though no listed method had moved.
  EXPECT_TRUE(SlotsMatch<IDBInitializer>(
      XQInterfaceRows<IDBInitializer>() +
      std::vector<SlotRow>{TAMSORA_SLOT(IDBInitializer, Initialize, 7)}));
  EXPECT_EQ(IDBInitializer::IID.ToString(), "{EBBC7866-3DFE-4522-BEFC-572EF3037E83}");
}

// Overloaded names need TAMSORA_SLOT_OF: the address of GetDataSet alone is ambiguous, and the
// cast to a function type such as DS(S, TArgs) picks one. The aliases must match the declared
// types exactly, because such a cast does not accept parameter conversions.
TEST(InterfaceSlots, DataControl) {
  using DS = InterfacePtr<IDataSet>;
  using S = const std::string&;
  using I = std::int32_t;
  // GetXMLData is listed without a form taking the string alone, so it fills two slots, 16 and 17,
  // where GetDataSet fills three. With the inherited rows the table has 32 entries.
  EXPECT_TRUE(SlotsMatch<IDataControl>(
      XQInterfaceRows<IDataControl>() +
      std::vector<SlotRow>{
          TAMSORA_SLOT_OF(IDataControl, GetDataSetBySQL, DS(S), 7),
          TAMSORA_SLOT_OF(IDataControl, GetDataSetBySQL, DS(S, TArgs), 8),
          TAMSORA_SLOT_OF(IDataControl, GetDataSetBySQL, DS(S, TArgs, I, I), 9),
          TAMSORA_SLOT_OF(IDataControl, GetDataSet, DS(S), 10),
          TAMSORA_SLOT_OF(IDataControl, GetDataSet, DS(S, TArgs), 11),
          TAMSORA_SLOT_OF(IDataControl, GetDataSet, DS(S, TArgs, I, I), 12),
          TAMSORA_SLOT_OF(IDataControl, GetXMLDataBySQL, std::string(S), 13),
          TAMSORA_SLOT_OF(IDataControl, GetXMLDataBySQL, std::string(S, TArgs), 14),
          TAMSORA_SLOT_OF(IDataControl, GetXMLDataBySQL, std::string(S, TArgs, I, I), 15),
          TAMSORA_SLOT_OF(IDataControl, GetXMLData, std::string(S, TArgs), 16),
          TAMSORA_SLOT_OF(IDataControl, GetXMLData, std::string(S, TArgs, I, I), 17),
          TAMSORA_SLOT_OF(IDataControl, Execute, I(S), 18),
          TAMSORA_SLOT_OF(IDataControl, Execute, I(S, TArgs), 19),
          TAMSORA_SLOT_OF(IDataControl, ExecuteSQL, I(S), 20),
          TAMSORA_SLOT_OF(IDataControl, ExecuteSQL, I(S, TArgs), 21),
          TAMSORA_SLOT(IDataControl, GetStoredProcDataSet, 22),
          TAMSORA_SLOT(IDataControl, GetStoredProcXMLData, 23),
          TAMSORA_SLOT(IDataControl, ExecuteStoredProc, 24),
          TAMSORA_SLOT(IDataControl, BeginTransaction, 25),
          TAMSORA_SLOT(IDataControl, CommitTransaction, 26),
          TAMSORA_SLOT(IDataControl, RollbackTransaction, 27),
          TAMSORA_SLOT(IDataControl, InTransaction, 28),
          TAMSORA_SLOT(IDataControl, GetSQL, 29),
          TAMSORA_SLOT_OF(IDataControl, GetNewDataSet, DS(), 30),
          TAMSORA_SLOT_OF(IDataControl, GetNewDataSet, DS(S), 31)}));
  EXPECT_EQ(IDataControl::IID.ToString(), "{334C08FC-D9BA-4C5A-9EEF-8B55B24C53FE}");
}

}  // namespace
}  // namespace tamsora
