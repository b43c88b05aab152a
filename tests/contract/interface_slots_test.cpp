// Every interface method of the contract sits at its vtable slot, so that a host built
// against the same slot tables calls the right method.

#include <cstdint>
#include <string>

#include "contract/slot_table.h"
#include "tamsora/data_set.h"
#include "tamsora/interface.h"

namespace tamsora {
namespace {

using test::SlotRow;
using test::SlotsMatch;
using test::XQInterfaceRows;

// The bases are checked on their own because the other tables build on them: a method added to
// IInterface would shift the slots of every interface derived from it.
TEST(InterfaceSlots, BaseInterfaces) {
  EXPECT_TRUE(SlotsMatch<IInterface>({TAMSORA_SLOT(IInterface, QueryInterface, 0),
                                      TAMSORA_SLOT(IInterface, AddRef, 1),
                                      TAMSORA_SLOT(IInterface, Release, 2)}));
  EXPECT_TRUE(SlotsMatch<IXQInterface>(XQInterfaceRows<IXQInterface>()));
  // The same seven rows must be the whole vtable here too, so this also proves that IXQInvokable
  // adds no virtual method to the inherited ones.
  EXPECT_TRUE(SlotsMatch<IXQInvokable>(XQInterfaceRows<IXQInvokable>()));
}

// Slots 7 to 14 hold getters alone; from GetValue at 15 on, each getter is followed directly by
// its setter, up to SetText at 32. Swapping two methods would leave the size at 33, so only the
// comparison of the single rows would catch it.
TEST(InterfaceSlots, Field) {
  EXPECT_TRUE(SlotsMatch<IField>(
      XQInterfaceRows<IField>() +
      std::vector<SlotRow>{
          TAMSORA_SLOT(IField, GetFieldName, 7),    TAMSORA_SLOT(IField, GetFieldNo, 8),
          TAMSORA_SLOT(IField, GetReservedFlag, 9), TAMSORA_SLOT(IField, GetReadOnly, 10),
          TAMSORA_SLOT(IField, GetRequired, 11),    TAMSORA_SLOT(IField, GetIsNull, 12),
          TAMSORA_SLOT(IField, GetDataSize, 13),    TAMSORA_SLOT(IField, GetDataType, 14),
          TAMSORA_SLOT(IField, GetValue, 15),       TAMSORA_SLOT(IField, SetValue, 16),
          TAMSORA_SLOT(IField, GetAsBoolean, 17),   TAMSORA_SLOT(IField, SetAsBoolean, 18),
          TAMSORA_SLOT(IField, GetAsInteger, 19),   TAMSORA_SLOT(IField, SetAsInteger, 20),
          TAMSORA_SLOT(IField, GetAsString, 21),    TAMSORA_SLOT(IField, SetAsString, 22),
          TAMSORA_SLOT(IField, GetAsCurrency, 23),  TAMSORA_SLOT(IField, SetAsCurrency, 24),
          TAMSORA_SLOT(IField, GetAsFloat, 25),     TAMSORA_SLOT(IField, SetAsFloat, 26),
          TAMSORA_SLOT(IField, GetAsDateTime, 27),  TAMSORA_SLOT(IField, SetAsDateTime, 28),
          TAMSORA_SLOT(IField, GetAsStream, 29),    TAMSORA_SLOT(IField, SetAsStream, 30),
          TAMSORA_SLOT(IField, GetText, 31),        TAMSORA_SLOT(IField, SetText, 32)}));
}

// The accessor pairs come in the same order as in IField but start at 12 instead of 15, so each
// sits three slots lower: GetAsString is 18 here and 21 there. A slot number is therefore valid
// for one interface only and must not be copied between the tables.
TEST(InterfaceSlots, DataRow) {
  EXPECT_TRUE(SlotsMatch<IDataRow>(
      XQInterfaceRows<IDataRow>() +
      std::vector<SlotRow>{
          TAMSORA_SLOT(IDataRow, GetRecNo, 7),       TAMSORA_SLOT(IDataRow, GetFieldCount, 8),
          TAMSORA_SLOT(IDataRow, GetField, 9),       TAMSORA_SLOT(IDataRow, FieldByName, 10),
          TAMSORA_SLOT(IDataRow, GetFieldIndex, 11), TAMSORA_SLOT(IDataRow, GetFieldValue, 12),
          TAMSORA_SLOT(IDataRow, SetFieldValue, 13), TAMSORA_SLOT(IDataRow, GetAsBoolean, 14),
          TAMSORA_SLOT(IDataRow, SetAsBoolean, 15),  TAMSORA_SLOT(IDataRow, GetAsInteger, 16),
          TAMSORA_SLOT(IDataRow, SetAsInteger, 17),  TAMSORA_SLOT(IDataRow, GetAsString, 18),
          TAMSORA_SLOT(IDataRow, SetAsString, 19),   TAMSORA_SLOT(IDataRow, GetAsCurrency, 20),
          TAMSORA_SLOT(IDataRow, SetAsCurrency, 21), TAMSORA_SLOT(IDataRow, GetAsFloat, 22),
          TAMSORA_SLOT(IDataRow, SetAsFloat, 23),    TAMSORA_SLOT(IDataRow, GetAsDateTime, 24),
          TAMSORA_SLOT(IDataRow, SetAsDateTime, 25), TAMSORA_SLOT(IDataRow, GetAsStream, 26),
          TAMSORA_SLOT(IDataRow, SetAsStream, 27),   TAMSORA_SLOT(IDataRow, GetText, 28),
          TAMSORA_SLOT(IDataRow, SetText, 29),       TAMSORA_SLOT(IDataRow, FillObject, 30)}));
}

// The run from GetFieldCount to SetText repeats the order of IDataRow five slots higher, 13 to 34
// against 8 to 29. The methods after it are particular to this table and end with Last at 45,
// which makes 46 slots with the inherited ones.
TEST(InterfaceSlots, DataSet) {
  EXPECT_TRUE(SlotsMatch<IDataSet>(
      XQInterfaceRows<IDataSet>() +
      std::vector<SlotRow>{
          TAMSORA_SLOT(IDataSet, IsEmpty, 7),        TAMSORA_SLOT(IDataSet, GetRecordCount, 8),
          TAMSORA_SLOT(IDataSet, GetRecNo, 9),       TAMSORA_SLOT(IDataSet, SetRecNo, 10),
          TAMSORA_SLOT(IDataSet, GetCurrentRow, 11), TAMSORA_SLOT(IDataSet, GetRow, 12),
          TAMSORA_SLOT(IDataSet, GetFieldCount, 13), TAMSORA_SLOT(IDataSet, GetField, 14),
          TAMSORA_SLOT(IDataSet, FieldByName, 15),   TAMSORA_SLOT(IDataSet, GetFieldIndex, 16),
          TAMSORA_SLOT(IDataSet, GetFieldValue, 17), TAMSORA_SLOT(IDataSet, SetFieldValue, 18),
          TAMSORA_SLOT(IDataSet, GetAsBoolean, 19),  TAMSORA_SLOT(IDataSet, SetAsBoolean, 20),
          TAMSORA_SLOT(IDataSet, GetAsInteger, 21),  TAMSORA_SLOT(IDataSet, SetAsInteger, 22),
          TAMSORA_SLOT(IDataSet, GetAsString, 23),   TAMSORA_SLOT(IDataSet, SetAsString, 24),
          TAMSORA_SLOT(IDataSet, GetAsCurrency, 25), TAMSORA_SLOT(IDataSet, SetAsCurrency, 26),
          TAMSORA_SLOT(IDataSet, GetAsFloat, 27),    TAMSORA_SLOT(IDataSet, SetAsFloat, 28),
          TAMSORA_SLOT(IDataSet, GetAsDateTime, 29), TAMSORA_SLOT(IDataSet, SetAsDateTime, 30),
          TAMSORA_SLOT(IDataSet, GetAsStream, 31),   TAMSORA_SLOT(IDataSet, SetAsStream, 32),
          TAMSORA_SLOT(IDataSet, GetText, 33),       TAMSORA_SLOT(IDataSet, SetText, 34),
          TAMSORA_SLOT(IDataSet, GetData, 35),       TAMSORA_SLOT(IDataSet, SetData, 36),
          TAMSORA_SLOT(IDataSet, GetXMLData, 37),    TAMSORA_SLOT(IDataSet, SetXMLData, 38),
          TAMSORA_SLOT(IDataSet, Refresh, 39),       TAMSORA_SLOT(IDataSet, Eof, 40),
          TAMSORA_SLOT(IDataSet, Bof, 41),           TAMSORA_SLOT(IDataSet, First, 42),
          TAMSORA_SLOT(IDataSet, Next, 43),          TAMSORA_SLOT(IDataSet, Prior, 44),
          TAMSORA_SLOT(IDataSet, Last, 45)}));
}

// An overload is picked by its function type.
struct IOverloaded : IInterface {
  // Takes slot 3, the first one free after Release at 2; the table below depends on this
  // declaration order.
  virtual void Put(std::int32_t value) = 0;
  virtual void Put(const std::string& value) = 0;
};

// Both rows carry the name Put, so only the function type tells them apart. If the casts picked
// the same overload twice, both rows would have the same actual slot and one of them would miss
// its expected 3 or 4.
TEST(InterfaceSlots, OverloadsArePickedByTheirType) {
  // Slot 4 is listed before slot 3 on purpose: SlotsMatch sorts the rows by expected slot before
  // it looks for gaps, so their order in a table does not matter.
  EXPECT_TRUE(SlotsMatch<IOverloaded>(
      {TAMSORA_SLOT(IOverloaded, QueryInterface, 0), TAMSORA_SLOT(IOverloaded, AddRef, 1),
       TAMSORA_SLOT(IOverloaded, Release, 2),
       TAMSORA_SLOT_OF(IOverloaded, Put, void(const std::string&), 4),
       TAMSORA_SLOT_OF(IOverloaded, Put, void(std::int32_t), 3)}));
}

// The checker itself catches a table that skips a slot or misses the interface's end.
TEST(InterfaceSlots, TheCheckerRejectsIncompleteTables) {
  // Both rows are right and slots 0 and 1 have no gap, so only the size comparison can reject this
  // table: the interface has three slots, the table two.
  EXPECT_FALSE(SlotsMatch<IInterface>(
      {TAMSORA_SLOT(IInterface, QueryInterface, 0), TAMSORA_SLOT(IInterface, AddRef, 1)}));
  // Here the size agrees, three rows for three slots. The table fails because AddRef is at 1, not
  // 2, and because the sorted expected slots 0, 2, 2 leave out slot 1.
  EXPECT_FALSE(SlotsMatch<IInterface>({TAMSORA_SLOT(IInterface, QueryInterface, 0),
                                       TAMSORA_SLOT(IInterface, AddRef, 2),
                                       TAMSORA_SLOT(IInterface, Release, 2)}));
}

}  // namespace
}  // namespace tamsora
