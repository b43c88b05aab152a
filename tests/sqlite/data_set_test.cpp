// Result set tests over data sets filled by hand, cell by cell, as query execution fills them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/interfaced_object.h"
#include "hand_filled_cells.h"
#include "sqlite/sqlite_data_set.h"
#include "sqlite/sqlite_data_types.h"
#include "support/test_support.h"
#include "tamsora/exceptions.h"

namespace tamsora::sqlite {
namespace {

using test::ThrowsWithMessage;

// Describes one column for MakeDataSet. FieldType comes last and defaults to ftString, because
// most tests care only about the storage code, which decides how a cell is read and written. Only
// the tests that look at the declared type or its data size name a field type.
struct TColumn {
  std::string Name;
  data::TStorage StorageCode;
  TFieldType FieldType = TFieldType::ftString;
};

// A data set with the given columns and cells (row-major), held by its IDataSet.
struct TFilled {
  // A plain pointer to the same object that DataSet holds. It owns nothing and is good only while
  // a reference to the data set lives; tests use it to append cells later, which IDataSet is not
  // used for here.
  TSQLiteDataSet* Object;
  InterfacePtr<IDataSet> DataSet;
};

// Builds a set from its columns and then its cells. The cells are listed record by record, so
// their number should be a multiple of the column count: six cells over three columns make two
// records. An empty cell list gives a set with columns but no records.
TFilled MakeDataSet(const std::vector<TColumn>& columns, const std::vector<TTestCell>& cells) {
  TSQLiteDataSet* dataSet = common::NewObject<TSQLiteDataSet>();
  // The reference is taken before the columns and cells are added, so the object already has an
  // owner while the calls below run. The returned TFilled gets its own copy, which keeps the
  // object alive once this local one is released.
  InterfacePtr<IDataSet> reference(dataSet);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const TColumn& column = columns[i];
    // The size follows from the field type alone and not from the cells: ftMoney gives 8 and
    // ftUniString gives 38, as DescribesTheColumn checks.
    dataSet->AddColumn(column.Name, column.FieldType, column.StorageCode,
                       FieldSize(column.FieldType));
  }
  // Columns come first, because the flat list of cells falls into records only by the number of
  // columns.
  AppendCells(*dataSet, cells);
  return {dataSet, reference};
}

// Passes the length explicitly, so zero bytes inside the content survive, as the cells with
// "\0z\0" and the four-byte integers need.
TTestCell Blob(std::string_view bytes) {
  return NewBlobCell(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

// Returns the whole content wherever the stream stands. The rewind matters because the streams
// that fields hand out are positioned at their end, where a read would find nothing.
std::string Bytes(TStream& stream) {
  stream.SetPosition(0);
  const std::vector<std::uint8_t> content = stream.ReadAll();
  return {content.begin(), content.end()};
}

// The stream is a temporary that lives until the end of this full expression, which is long enough
// for Bytes to copy its content into the returned string.
std::string StreamBytes(IField& field) { return Bytes(*field.GetAsStream()); }

// A stream whose position is left at the end of content.
std::unique_ptr<TMemoryStream> StreamOf(std::string_view content) {
  auto stream = std::make_unique<TMemoryStream>();
  stream->Write(content.data(), content.size());
  return stream;
}

// Gives the memory image of a value in the byte order of the machine, for comparison with blob
// cells that hold raw numbers. T must be trivially copyable. The literals written out byte by byte
// in the tests below, such as 01 00 00 00 for 1, expect the low byte first.
template <class T>
std::string RawBytes(T value) {
  std::string bytes(sizeof value, '\0');
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// ---------------------------------------------------------------------------------------------
// Cursor

TEST(SQLiteDataSetCursor, EmptySetWithColumnsStaysPutAndRefusesValueAccess) {
  // With no record to stand on, RecNo is 0 and both Bof and Eof hold. Moves are accepted quietly,
  // while access to a row or a value raises.
  TFilled filled = MakeDataSet({{"a", kStorageInteger}, {"b", kStorageText}}, {});
  IDataSet& ds = *filled.DataSet;
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_EQ(ds.GetRecordCount(), 0);
  EXPECT_EQ(ds.GetFieldCount(), 2);
  // The flags and RecNo are checked after each move and not just at the end, so a move that
  // disturbs the state cannot be hidden by the next one.
  for (const auto& move : std::vector<std::function<void()>>{
           [&] { ds.First(); }, [&] { ds.Next(); }, [&] { ds.Prior(); }, [&] { ds.Last(); }}) {
    move();
    EXPECT_EQ(ds.GetRecNo(), 0);
    EXPECT_TRUE(ds.Bof());
    EXPECT_TRUE(ds.Eof());
  }
  EXPECT_TRUE(
      ThrowsWithMessage<XQException>([&] { ds.GetCurrentRow(); }, "List index out of bounds (0)"));
  // RecNo 0 puts the cell position before the first cell: the list error, no memory read.
  EXPECT_TRUE(ThrowsWithMessage<EListError>([&] { ds.FieldByName("b")->GetAsString(); },
                                            "List index out of bounds (-1)"));
  // The number in the message is the cell position, which fits (RecNo - 1) * columns + column.
  // With RecNo 0 and two columns, "a" gives -1 * 2 + 0 = -2 and "b" above gives -1 * 2 + 1 = -1.
  EXPECT_TRUE(ThrowsWithMessage<EListError>([&] { ds.GetAsInteger("a"); },
                                            "List index out of bounds (-2)"));
}

TEST(SQLiteDataSetCursor, WalksForwardAndBackWithBofAndEof) {
  TFilled filled = MakeDataSet({{"n", kStorageInteger}},
                               {NewIntegerCell(10), NewIntegerCell(20), NewIntegerCell(30)});
  IDataSet& ds = *filled.DataSet;
  EXPECT_FALSE(ds.IsEmpty());
  EXPECT_EQ(ds.GetRecordCount(), 3);
  // A filled set stands on record 1 with Bof set before any move, so a caller may read at once
  // without calling First.
  EXPECT_EQ(ds.GetRecNo(), 1);
  EXPECT_TRUE(ds.Bof());
  EXPECT_FALSE(ds.Eof());

  std::vector<std::int32_t> seen;
  // Eof stays false while the cursor stands on the last record and turns true only when Next finds
  // nothing further. That is why this loop also visits the record with 30, and visits it once.
  for (ds.First(); !ds.Eof(); ds.Next()) seen.push_back(ds.GetAsInteger("n"));
  EXPECT_EQ(seen, (std::vector<std::int32_t>{10, 20, 30}));
  EXPECT_EQ(ds.GetRecNo(), 3);  // Next past the end keeps the last record
  EXPECT_FALSE(ds.Bof());

  // Coming back from the end clears Eof and really moves, from record 3 to 2; the failed Next
  // before it did not leave the cursor behind the last record.
  ds.Prior();
  EXPECT_EQ(ds.GetRecNo(), 2);
  EXPECT_FALSE(ds.Eof());
  // The first call goes from record 2 to 1, the second finds no earlier record. RecNo stays 1 and
  // does not fall to 0, which is kept for the empty set.
  ds.Prior();
  ds.Prior();
  EXPECT_EQ(ds.GetRecNo(), 1);
  EXPECT_TRUE(ds.Bof());

  // Last sets Eof at once, although the cursor stands on a readable record. Reaching record 3 by
  // Next leaves Eof false until one more Next.
  ds.Last();
  EXPECT_EQ(ds.GetRecNo(), 3);
  EXPECT_FALSE(ds.Bof());
  EXPECT_TRUE(ds.Eof());

  // Eof is still true from Last although record 2 is not the end, so a loop that runs until Eof
  // has to start with First and not with SetRecNo.
  ds.SetRecNo(2);  // Bof and Eof untouched
  EXPECT_EQ(ds.GetAsInteger("n"), 20);
  EXPECT_TRUE(ds.Eof());
}

// The smallest case in which one record is both first and last. Eof must be false after First, or
// a loop over the set would skip its only record.
TEST(SQLiteDataSetCursor, OneRecordNextSetsEofAndKeepsRecordOne) {
  TFilled filled = MakeDataSet({{"n", kStorageInteger}}, {NewIntegerCell(1)});
  IDataSet& ds = *filled.DataSet;
  ds.First();
  EXPECT_TRUE(ds.Bof());
  EXPECT_FALSE(ds.Eof());
  ds.Next();
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.GetRecNo(), 1);
}

TEST(SQLiteDataSetCursor, RecordOutsideTheSetRaisesAndKeepsRecNo) {
  TFilled filled = MakeDataSet({{"n", kStorageInteger}}, {NewIntegerCell(1), NewIntegerCell(2)});
  IDataSet& ds = *filled.DataSet;
  // Record 2 is chosen as the start because it differs from the default position 1, so a refused
  // move that resets the cursor would show.
  ds.SetRecNo(2);
  // Record numbers run from 1 to the record count, here 2. The values tried are the one below the
  // range, the one above it and a negative one; the message repeats the number as given.
  for (std::int32_t bad : {0, 3, -1}) {
    EXPECT_TRUE(ThrowsWithMessage<XQException>(
        [&] { ds.SetRecNo(bad); }, "List index out of bounds (" + std::to_string(bad) + ")"));
    EXPECT_EQ(ds.GetRecNo(), 2);
  }
  // GetRow takes an index from zero but reports the record number, which is one higher: index 2 is
  // reported as 3, and index -1 in the next check as 0.
  EXPECT_TRUE(
      ThrowsWithMessage<XQException>([&] { ds.GetRow(2); }, "List index out of bounds (3)"));
  EXPECT_TRUE(
      ThrowsWithMessage<XQException>([&] { ds.GetRow(-1); }, "List index out of bounds (0)"));
  // This looks at the error code only: an out-of-range record is refused by the data set itself
  // and carries the code 0.
  try {
    ds.SetRecNo(9);
  } catch (const XQException& error) {
    EXPECT_EQ(error.ErrorCode(), 0);
  }
}

// The first row takes the cursor from 0 to record 1, and later rows leave it there. A reader can
// therefore stay on its record while the set grows.
TEST(SQLiteDataSetCursor, RecordCountFollowsAddedRows) {
  TFilled filled = MakeDataSet({{"a", kStorageInteger}, {"b", kStorageInteger}}, {});
  EXPECT_EQ(filled.DataSet->GetRecordCount(), 0);
  // Two cells over two columns complete exactly one record.
  AppendCells(*filled.Object, {NewIntegerCell(1), NewIntegerCell(2)});
  EXPECT_EQ(filled.DataSet->GetRecNo(), 1);
  EXPECT_EQ(filled.DataSet->GetRecordCount(), 1);
  AppendCells(*filled.Object, {NewIntegerCell(3), NewIntegerCell(4)});
  EXPECT_EQ(filled.DataSet->GetRecordCount(), 2);
  EXPECT_EQ(filled.DataSet->GetRecNo(), 1);
}

// Rows live in groups of growing size; the cursor reads each value from wherever it lies, also
// a row appended after a read of the rows before it.
TEST(SQLiteDataSetCursor, EveryCellIsReadRightAcrossRowGroupsAndAfterLaterAppends) {
  TFilled filled =
      MakeDataSet({{"a", kStorageInteger}, {"b", kStorageInteger}, {"c", kStorageInteger}}, {});
  IDataSet& dataSet = *filled.DataSet;
  constexpr std::int32_t kRecords = 9000;  // the growing row groups and two of full size
  // Gives each cell a value of its own, since the column number stays below 10: record 12, column
  // 2 holds 122. A read from a wrong record or column therefore cannot match by chance.
  const auto expected = [](std::int32_t recNo, std::int32_t column) { return recNo * 10 + column; };
  for (std::int32_t recNo = 1; recNo <= kRecords; ++recNo) {
    AppendCells(*filled.Object,
                {NewIntegerCell(expected(recNo, 0)), NewIntegerCell(expected(recNo, 1)),
                 NewIntegerCell(expected(recNo, 2))});
    // Appending does not move the cursor, so it has to be sent to the new record. This puts a read
    // between any two appends, and a position remembered from that read must not spoil the next
    // one.
    dataSet.Last();
    // ASSERT ends the test at the first wrong cell; otherwise one misplaced group could print
    // thousands of failures.
    for (std::int32_t column = 0; column < 3; ++column) {
      ASSERT_EQ(dataSet.GetField(column)->GetAsInteger(), expected(recNo, column))
          << "record " << recNo << ", just appended";
    }
  }
  // Walks records and columns downwards, so the borders between row groups are crossed in the
  // direction opposite to the first pass.
  for (std::int32_t recNo = kRecords; recNo >= 1; --recNo) {
    dataSet.SetRecNo(recNo);
    for (std::int32_t column = 2; column >= 0; --column) {
      ASSERT_EQ(dataSet.GetField(column)->GetAsInteger(), expected(recNo, column))
          << "record " << recNo << ", walking back";
    }
  }
  // Jumps from record 1 straight to the last one and then back, so the cursor passes over the
  // groups between instead of stepping through them.
  dataSet.SetRecNo(kRecords);
  EXPECT_EQ(dataSet.GetField(2)->GetAsInteger(), expected(kRecords, 2));
  dataSet.First();
  EXPECT_EQ(dataSet.GetField(0)->GetAsInteger(), expected(1, 0));
}

// ---------------------------------------------------------------------------------------------
// Rows

TEST(SQLiteDataRow, RowAccessMovesTheCursorToItsRecord) {
  TFilled filled = MakeDataSet({{"n", kStorageInteger}},
                               {NewIntegerCell(1), NewIntegerCell(2), NewIntegerCell(3),
                                NewIntegerCell(4), NewIntegerCell(5)});
  IDataSet& ds = *filled.DataSet;
  // The index counts from zero and the record number from one, so index 3 is record 4. Asking for
  // the row already moves the cursor of the data set.
  InterfacePtr<IDataRow> row = ds.GetRow(3);
  EXPECT_EQ(ds.GetRecNo(), 4);
  EXPECT_EQ(row->GetRecNo(), 4);
  EXPECT_EQ(ds.GetRow(3), row);  // cached per index
  // The cursor is moved away on purpose. Reading through the row brings it back to record 4, so
  // code that mixes row access with its own cursor loop loses its place.
  ds.First();
  EXPECT_EQ(row->GetAsInteger("n"), 4);
  EXPECT_EQ(ds.GetRecNo(), 4);
  EXPECT_EQ(row->GetFieldCount(), 1);

  // Two rows are held at once and read in turn. Each read first returns to its own record: row
  // reads 4 from record 4, then second reads 2 from record 2.
  InterfacePtr<IDataRow> second = ds.GetRow(1);
  EXPECT_EQ(row->GetField(0)->GetAsInteger(), 4);
  EXPECT_EQ(second->GetAsString("N"), "2");
  EXPECT_EQ(ds.GetRecNo(), 2);
  // The cursor stands on record 2 after the last read, so the current row is the same cached
  // object that GetRow(1) returned.
  EXPECT_EQ(ds.GetCurrentRow(), second);
}

TEST(SQLiteDataRow, WritesThroughARowLandInItsRecord) {
  TFilled filled = MakeDataSet({{"t", kStorageText}}, {NewTextCell("one"), NewTextCell("two")});
  IDataSet& ds = *filled.DataSet;
  InterfacePtr<IDataRow> first = ds.GetRow(0);
  // Leaves the cursor on the other record, so a write that went to the current record instead of
  // the row's own would overwrite "two".
  ds.Last();
  first->SetAsString("t", "uno");
  // Both records are addressed explicitly, so the checks do not depend on where the write through
  // the row left the cursor.
  ds.SetRecNo(2);
  EXPECT_EQ(ds.GetAsString("t"), "two");
  ds.SetRecNo(1);
  EXPECT_EQ(ds.GetAsString("t"), "uno");
}

// ---------------------------------------------------------------------------------------------
// Fields and names

TEST(SQLiteDataSetFields, LookupByNameIgnoresAsciiCaseAndUnknownNamesFailClearly) {
  TFilled filled = MakeDataSet({{"Name", kStorageText}, {"Id", kStorageInteger}},
                               {NewTextCell("x"), NewIntegerCell(7)});
  IDataSet& ds = *filled.DataSet;
  // These compare the interface pointers and not the field contents: lookups by name, in whatever
  // letter case, and by index must return the same field object.
  EXPECT_EQ(ds.FieldByName("NAME"), ds.GetField(0));
  EXPECT_EQ(ds.FieldByName("id"), ds.GetField(1));
  EXPECT_EQ(ds.FieldByName("id"), ds.FieldByName("Id"));
  EXPECT_EQ(ds.GetFieldIndex("ID"), 1);
  // FieldByName answers an unknown name with an empty pointer and raises nothing, so its result
  // needs a check before use. GetFieldIndex and the accessors by name raise XQException instead.
  EXPECT_FALSE(ds.FieldByName("missing"));

  EXPECT_TRUE(ThrowsWithMessage<XQException>([&] { ds.GetFieldIndex("missing"); },
                                             "Field \"missing\" not found"));
  EXPECT_TRUE(ThrowsWithMessage<XQException>([&] { ds.GetAsString("missing"); },
                                             "Field \"missing\" not found"));
  EXPECT_TRUE(ThrowsWithMessage<XQException>([&] { ds.SetAsInteger("missing", 1); },
                                             "Field \"missing\" not found"));
  // The row passes the same error on, though the record itself exists.
  EXPECT_TRUE(ThrowsWithMessage<XQException>([&] { ds.GetRow(0)->GetAsFloat("missing"); },
                                             "Field \"missing\" not found"));
  EXPECT_EQ(ds.GetAsInteger("Id"), 7);  // nothing else was touched

  // Field indexes run from 0 to 1 here. A bad index raises EListError, whereas an unknown name
  // raises XQException, so a handler for one of them has to be chosen by how the field was asked
  // for.
  EXPECT_TRUE(
      ThrowsWithMessage<EListError>([&] { ds.GetField(2); }, "List index out of bounds (2)"));
  EXPECT_TRUE(
      ThrowsWithMessage<EListError>([&] { ds.GetField(-1); }, "List index out of bounds (-1)"));
}

TEST(SQLiteDataSetFields, DescribesTheColumn) {
  TFilled filled = MakeDataSet({{"price", kStorageFloat, TFieldType::ftMoney},
                                {"label", kStorageText, TFieldType::ftUniString}},
                               {NewFloatCell(1.5), NewTextCell("a")});
  InterfacePtr<IField> price = filled.DataSet->GetField(0);
  InterfacePtr<IField> label = filled.DataSet->GetField(1);
  EXPECT_EQ(price->GetFieldName(), "price");
  EXPECT_EQ(label->GetFieldNo(), 1);
  EXPECT_EQ(price->GetDataType(), TFieldType::ftMoney);
  // The size describes the declared type and not the content: "a" is one byte long, yet its column
  // reports 38.
  EXPECT_EQ(price->GetDataSize(), 8);
  EXPECT_EQ(label->GetDataSize(), 38);
  EXPECT_FALSE(label->GetReservedFlag());
  EXPECT_FALSE(label->GetReadOnly());
  EXPECT_FALSE(label->GetRequired());
  EXPECT_FALSE(label->GetIsNull());
  EXPECT_EQ(price->GetClassName(), "TDataField");
  EXPECT_EQ(filled.DataSet->GetClassName(), "TSQLiteDataSet");
  EXPECT_EQ(filled.DataSet->GetRow(0)->GetClassName(), "TDataRow");
  // The object behind the interface exposes the storage code.
  auto* object = dynamic_cast<TDataField*>(price->GetObject());
  // ASSERT, because the next line uses the pointer and a failed cast would leave it null.
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->Storage(), kStorageFloat);
}

TEST(SQLiteDataSetFields, EqualColumnNamesKeepOneFieldPerColumn) {
  // select 1 as a, 2 as A, 'x' as b  -- two records
  TFilled filled =
      MakeDataSet({{"a", kStorageInteger}, {"A", kStorageInteger}, {"b", kStorageText}},
                  {NewIntegerCell(1), NewIntegerCell(2), NewTextCell("x"), NewIntegerCell(3),
                   NewIntegerCell(4), NewTextCell("y")});
  IDataSet& ds = *filled.DataSet;
  ASSERT_EQ(ds.GetFieldCount(), 3);
  EXPECT_EQ(ds.GetRecordCount(), 2);
  // Names that differ only in case still get separate fields, each with the number of its own
  // column.
  for (std::int32_t i = 0; i < 3; ++i) EXPECT_EQ(ds.GetField(i)->GetFieldNo(), i);
  EXPECT_EQ(ds.FieldByName("A"), ds.GetField(0));  // by name: the first of them
  // The second column can be reached by index only, because a lookup of either spelling ends at
  // the first.
  EXPECT_EQ(ds.GetField(1)->GetAsInteger(), 2);
  EXPECT_EQ(ds.GetAsString("b"), "x");
  // The same holds for the second record, whose cells 3, 4 and "y" follow the first three in the
  // flat list.
  ds.Last();
  EXPECT_EQ(ds.GetField(0)->GetAsInteger(), 3);
  EXPECT_EQ(ds.GetField(1)->GetAsInteger(), 4);
  EXPECT_EQ(ds.GetAsString("B"), "y");
}

TEST(SQLiteDataSetFields, ByNameAccessorsReadWhatTheFieldReads) {
  TFilled filled = MakeDataSet(
      {{"i", kStorageInteger}, {"f", kStorageFloat}, {"t", kStorageText}, {"b", kStorageBlob}},
      {NewIntegerCell(-3), NewFloatCell(2.25), NewTextCell("1.5"), Blob("ab"), NewIntegerCell(8),
       NewFloatCell(0), nullptr, Blob("")});
  IDataSet& ds = *filled.DataSet;
  // The first record holds a value in each column; the second brings an absent text cell, an empty
  // blob and a float zero. The accessors by name are compared with the field's own, while the
  // tests further down fix the values themselves.
  for (ds.First(); !ds.Eof(); ds.Next()) {
    for (const char* name : {"i", "f", "t", "b"}) {
      InterfacePtr<IField> field = ds.FieldByName(name);
      EXPECT_EQ(ds.GetAsString(name), field->GetAsString()) << name;
      EXPECT_EQ(ds.GetText(name), field->GetAsString()) << name;
      EXPECT_EQ(field->GetText(), field->GetAsString()) << name;
      EXPECT_EQ(ds.GetAsFloat(name), field->GetAsFloat()) << name;
      EXPECT_EQ(ds.GetFieldValue(name), field->GetValue()) << name;
    }
  }
}

TEST(SQLiteDataSetFields, OutliveTheirDataSetWithoutTouchingIt) {
  // Declared outside the inner block so that both references survive the data set, whose last
  // reference goes with filled at the end of that block. Holding a field or a row does not keep
  // its data set alive.
  InterfacePtr<IField> field;
  InterfacePtr<IDataRow> row;
  {
    TFilled filled = MakeDataSet({{"t", kStorageText}}, {NewTextCell("v")});
    field = filled.DataSet->GetField(0);
    row = filled.DataSet->GetRow(0);
  }
  // The name and the record number are still available, because they need no cell. Access to a
  // value, and even the field count asked of the row, raises an error that names the object.
  EXPECT_EQ(field->GetFieldName(), "t");
  EXPECT_EQ(row->GetRecNo(), 1);
  EXPECT_TRUE(ThrowsWithMessage<XQException>(
      [&] { field->GetAsString(); }, "Field \"t\" is used after its data set was destroyed"));
  EXPECT_TRUE(ThrowsWithMessage<XQException>(
      [&] { field->SetAsInteger(1); }, "Field \"t\" is used after its data set was destroyed"));
  EXPECT_TRUE(ThrowsWithMessage<XQException>([&] { row->GetAsString("t"); },
                                             "Row 1 is used after its data set was destroyed"));
  EXPECT_TRUE(ThrowsWithMessage<XQException>([&] { row->GetFieldCount(); },
                                             "Row 1 is used after its data set was destroyed"));
}

// Query execution's form: each column's field is made with it. Fields still held elsewhere (or
// by the name table) outlive the data set; the sanitizer builds check that every field goes
// exactly once.
TEST(SQLiteDataSetFields, MadeWithTheirColumnsOutliveTheDataSetOnlyWhereHeld) {
  // The second pass looks a field up by name before the set goes away, so destruction is tried
  // both with and without such a lookup.
  for (const bool byName : {false, true}) {
    InterfacePtr<IField> inBlock;
    InterfacePtr<IField> alone;
    {
      InterfacePtr<IDataSet> ds(common::NewObject<TSQLiteDataSet>());
      // The downcast is valid because the object was created as TSQLiteDataSet one line earlier.
      // The interface pointer remains its only owner.
      auto& dataSet = static_cast<TSQLiteDataSet&>(*ds);
      for (const char* name : {"a", "b", "c", "beyond the reserved room"}) {
        dataSet.AddColumn(name, TFieldType::ftString, kStorageText,
                          FieldSize(TFieldType::ftString));
      }
      AppendCells(dataSet,
                  {NewTextCell("1"), NewTextCell("2"), NewTextCell("3"), NewTextCell("4")});
      if (byName) {
        EXPECT_EQ(ds->FieldByName("C")->GetAsString(), "3");
      }
      // One field from the middle of the columns and the last one are kept. The other fields,
      // including the one asked for by index 0 below, have no holder outside when the set goes.
      inBlock = ds->GetField(1);
      alone = ds->GetField(3);
      EXPECT_EQ(inBlock->GetAsString(), "2");
      EXPECT_EQ(alone->GetAsString(), "4");
      EXPECT_EQ(ds->GetField(0)->GetFieldNo(), 0);
    }
    // Reading the names shows that the held fields are still whole after the data set and their
    // neighbours have gone.
    EXPECT_EQ(inBlock->GetFieldName(), "b");
    EXPECT_EQ(alone->GetFieldName(), "beyond the reserved room");
    EXPECT_TRUE(ThrowsWithMessage<XQException>(
        [&] { inBlock->GetAsString(); }, "Field \"b\" is used after its data set was destroyed"));
  }
}

TEST(SQLiteDataSet, OnlyTheDataSetHasAVirtualConstructor) {
  // Fields and rows need their data set: the inherited creation path must not apply to them.
  EXPECT_EQ(TDataField::StaticClassInfo().Factory(), nullptr);
  // A null factory means that the class information cannot create a row on its own, just as for
  // the field above.
  EXPECT_EQ(TDataRow::StaticClassInfo().Factory(), nullptr);
  auto* created = dynamic_cast<TSQLiteDataSet*>(TSQLiteDataSet::StaticClassInfo().Create());
  ASSERT_NE(created, nullptr);
  const InterfacePtr<IDataSet> reference(created);  // created unreferenced, released here
  // The pointer took the first and only reference, so the object ends with it. A set created this
  // way has neither columns nor records, hence RecNo 0 with both flags set.
  EXPECT_EQ(reference->GetRefCount(), 1);
  EXPECT_EQ(reference->GetRecNo(), 0);
  EXPECT_TRUE(reference->Bof() && reference->Eof());
}

TEST(SQLiteDataSet, CarriesNoDataPacket) {
  TFilled filled = MakeDataSet({{"t", kStorageText}}, {NewTextCell("v")});
  IDataSet& ds = *filled.DataSet;
  EXPECT_TRUE(ds.GetData().IsNull());
  EXPECT_EQ(ds.GetXMLData(), "");
  // The two setters and Refresh are accepted without an error and change nothing: the record and
  // its value are still there afterwards.
  ds.SetData(Variant(1));
  ds.SetXMLData("<DATAPACKET/>");
  ds.Refresh();
  EXPECT_EQ(ds.GetAsString("t"), "v");
  EXPECT_EQ(ds.GetRecordCount(), 1);
}

// ---------------------------------------------------------------------------------------------
// Reading

struct TReadCase {
  const char* Name;
  data::TStorage StorageCode;
  // Makes the cell when the test runs and not when the list of cases is built. A null result
  // stands for an absent cell.
  std::function<TTestCell()> MakeCell;
  bool Boolean;
  std::int32_t Integer;
  std::string Text;
  double Float;
  // The amount in ten-thousandths, compared as an integer and so without rounding: 1.5 is 15000.
  std::int64_t CurrencyScaled;
};

class SQLiteDataFieldRead : public ::testing::TestWithParam<TReadCase> {};

// Reads one cell through five views. The storage code decides the conversion, so the same content
// may give different results: "42" is a number both as text and as a two-byte blob, while a blob
// of four or eight bytes is taken as a raw number.
TEST_P(SQLiteDataFieldRead, ConvertsByStorageCode) {
  const TReadCase& c = GetParam();
  TFilled filled = MakeDataSet({{"v", c.StorageCode}}, {c.MakeCell()});
  IField& field = *filled.DataSet->GetField(0);
  EXPECT_EQ(field.GetAsBoolean(), c.Boolean);
  EXPECT_EQ(field.GetAsInteger(), c.Integer);
  EXPECT_EQ(field.GetAsString(), c.Text);
  EXPECT_DOUBLE_EQ(field.GetAsFloat(), c.Float);
  EXPECT_EQ(field.GetAsCurrency().Scaled, c.CurrencyScaled);
}

// Chosen so that narrowing shows: the low 32 bits are 1, while the whole value needs 64 bits.
const std::int64_t kBig = 4294967297;  // 2^32 + 1

// The integer view does not simply cut the float view. The text "1.5" reads as 1.5 but as integer
// 0, while the float cell 1.23456 gives 1; "$1F" is 31 as an integer and 0 as a float; "TRUE" is
// true but counts as 0. A one-byte blob with 5 is true and reads as integer 0, and the four bytes
// 01 00 00 00 give integer 1 but false. Absent text and blob cells read as zero, false and empty.
INSTANTIATE_TEST_SUITE_P(
    Cells, SQLiteDataFieldRead,
    ::testing::Values(
        TReadCase{"IntegerZero", kStorageInteger, [] { return NewIntegerCell(0); }, false, 0, "0",
                  0, 0},
        // A Boolean read of an integer means "not zero", also when the low 8 bits are zero.
        TReadCase{"Integer256", kStorageInteger, [] { return NewIntegerCell(256); }, true, 256,
                  "256", 256, 2560000},
        TReadCase{"IntegerTwo", kStorageInteger, [] { return NewIntegerCell(2); }, true, 2, "2", 2,
                  20000},
        TReadCase{"IntegerNegative", kStorageInteger, [] { return NewIntegerCell(-7); }, true, -7,
                  "-7", -7, -70000},
        TReadCase{"FloatZero", kStorageFloat, [] { return NewFloatCell(0.0); }, false, 0, "0", 0,
                  0},
        TReadCase{"FloatHalf", kStorageFloat, [] { return NewFloatCell(0.5); }, true, 0, "0.5", 0.5,
                  5000},
        TReadCase{"FloatRoundsCurrency", kStorageFloat, [] { return NewFloatCell(1.23456); }, true,
                  1, "1.23456", 1.23456, 12346},
        TReadCase{"FloatTruncatesNegative", kStorageFloat, [] { return NewFloatCell(-2.7); }, true,
                  -2, "-2.7", -2.7, -27000},
        // Exact halves of the fourth decimal go to the even neighbour.
        TReadCase{"FloatHalfToEvenDown", kStorageFloat, [] { return NewFloatCell(0.03125); }, true,
                  0, "0.03125", 0.03125, 312},
        TReadCase{"FloatHalfToEvenUp", kStorageFloat, [] { return NewFloatCell(0.09375); }, true, 0,
                  "0.09375", 0.09375, 938},
        // Truncation to 64 bits, then the low 32 bits: 3e9 - 2^32.
        TReadCase{"FloatBeyond32Bits", kStorageFloat, [] { return NewFloatCell(3e9); }, true,
                  -1294967296, "3000000000", 3e9, 30000000000000},
        TReadCase{"TextNumber", kStorageText, [] { return NewTextCell("42"); }, true, 42, "42", 42,
                  420000},
        TReadCase{"TextDecimal", kStorageText, [] { return NewTextCell("1.5"); }, true, 0, "1.5",
                  1.5, 15000},
        TReadCase{"TextHex", kStorageText, [] { return NewTextCell("$1F"); }, true, 31, "$1F", 0,
                  0},
        TReadCase{"TextWord", kStorageText, [] { return NewTextCell("TRUE"); }, true, 0, "TRUE", 0,
                  0},
        TReadCase{"TextNonsense", kStorageText, [] { return NewTextCell("abc"); }, false, 0, "abc",
                  0, 0},
        TReadCase{"TextNullFromQuery", kStorageText, [] { return NewTextCell(""); }, false, 0, "",
                  0, 0},
        TReadCase{"TextAbsent", kStorageText, []() -> TTestCell { return nullptr; }, false, 0, "",
                  0, 0},
        TReadCase{"BlobEmpty", kStorageBlob, [] { return Blob(""); }, false, 0, "", 0, 0},
        TReadCase{"BlobAbsent", kStorageBlob, []() -> TTestCell { return nullptr; }, false, 0, "",
                  0, 0},
        TReadCase{"BlobOneByte", kStorageBlob, [] { return Blob(std::string(1, '\x05')); }, true, 0,
                  std::string(1, '\x05'), 0, 0},
        TReadCase{"BlobZeroByte", kStorageBlob, [] { return Blob(std::string(1, '\0')); }, false, 0,
                  std::string(1, '\0'), 0, 0},
        TReadCase{"BlobFourBytes", kStorageBlob,
                  [] { return Blob(std::string("\x01\x00\x00\x00", 4)); }, false, 1,
                  std::string("\x01\x00\x00\x00", 4), 0, 0},
        TReadCase{"BlobText", kStorageBlob, [] { return Blob("42"); }, true, 42, "42", 42, 420000},
        TReadCase{"BlobEightBytes", kStorageBlob,
                  [] { return Blob(RawBytes<std::int64_t>(123456)); }, false, 0,
                  RawBytes<std::int64_t>(123456),
                  [] {
                    // The float view takes the eight bytes as a double, so the expected value is
                    // the double with the same bits. A cast would give 123456.0 instead. The
                    // result is tiny but lies 123456 representable steps above zero, and
                    // EXPECT_DOUBLE_EQ tolerates four, so it is still told apart from 0.
                    double value;
                    const std::int64_t bits = 123456;
                    std::memcpy(&value, &bits, sizeof value);
                    return value;
                  }(),
                  123456}),
    [](const ::testing::TestParamInfo<TReadCase>& info) { return std::string(info.param.Name); });

// Integer cells keep 64 bits: the 32-bit views take the low bits, the others the whole value.
TEST(SQLiteDataFieldValue, SixtyFourBitIntegerThroughEveryView) {
  TFilled filled = MakeDataSet({{"id", kStorageInteger}}, {NewIntegerCell(kBig)});
  IField& id = *filled.DataSet->GetField(0);
  // 2^32 + 1 loses its high part here and leaves 1. The stream in the next check carries the same
  // four low bytes, so neither view can be used to copy a large integer.
  EXPECT_EQ(id.GetAsInteger(), 1);
  EXPECT_EQ(StreamBytes(id), std::string("\x01\x00\x00\x00", 4));
  EXPECT_EQ(id.GetAsString(), "4294967297");
  EXPECT_EQ(id.GetText(), "4294967297");
  EXPECT_EQ(id.GetValue().VarType(), TVarType::Int64);
  EXPECT_EQ(id.GetValue().AsInt64(), kBig);
  EXPECT_EQ(id.GetAsFloat(), 4294967297.0);
  // The scaled value is 42949672970000, which still fits into 64 bits; the smallest 64-bit integer
  // written below does not survive the same multiplication.
  EXPECT_EQ(id.GetAsCurrency().Scaled, kBig * 10000);
  EXPECT_EQ(id.GetAsDateTime().Days, 4294967297.0);
  EXPECT_TRUE(id.GetAsBoolean());

  id.SetAsString("-9223372036854775808");
  EXPECT_EQ(id.GetAsString(), "-9223372036854775808");
  // The smallest 64-bit integer has only its top bit set, so its low 32 bits are zero.
  EXPECT_EQ(id.GetAsInteger(), 0);
  // Beyond the Currency range the conversion fails instead of wrapping.
  EXPECT_THROW(id.GetAsCurrency(), EConvertError);
  // The write must replace all 64 bits. If it changed only the low half, the top bit of the
  // previous value would remain and the text would not be "-1".
  id.SetAsInteger(-1);  // sign-extended
  EXPECT_EQ(id.GetAsString(), "-1");
}

TEST(SQLiteDataFieldValue, TruncationBeyondSixtyFourBitsFailsAndKeepsTheCell) {
  TFilled filled = MakeDataSet({{"i", kStorageInteger}, {"f", kStorageFloat}},
                               {NewIntegerCell(3), NewFloatCell(1e300)});
  IDataSet& ds = *filled.DataSet;
  // 1e300 has no 64-bit integer form, so the read raises. Compare 3e9 among the read cases, which
  // fits into 64 bits and is then cut to 32 without an error.
  EXPECT_THROW(ds.GetAsInteger("f"), EConvertError);
  // The conversion has to fail before the cell is touched; the last check finds the 3 still in
  // place. Not-a-number, tried next as a date, is refused in the same way.
  EXPECT_THROW(ds.SetAsFloat("i", 1e300), EConvertError);
  EXPECT_THROW(ds.SetAsDateTime("i", TDateTime(std::nan(""))), EConvertError);
  EXPECT_EQ(ds.GetAsInteger("i"), 3);
}

TEST(SQLiteDataFieldValue, VariantTypeFollowsTheCell) {
  TFilled filled = MakeDataSet(
      {{"i", kStorageInteger}, {"f", kStorageFloat}, {"t", kStorageText}, {"b", kStorageBlob}},
      {NewIntegerCell(-2147483648LL), NewFloatCell(0.25), NewTextCell(""), Blob("xy"),
       NewIntegerCell(kBig), NewFloatCell(0), nullptr, Blob("")});
  IDataSet& ds = *filled.DataSet;
  // The smallest 32-bit value still comes back as Integer. It is written as a subtraction because
  // 2147483648 by itself does not fit a 32-bit int.
  EXPECT_EQ(ds.GetFieldValue("i"), Variant(std::int32_t{-2147483647 - 1}));
  EXPECT_EQ(ds.GetFieldValue("i").VarType(), TVarType::Integer);
  EXPECT_EQ(ds.GetFieldValue("f"), Variant(0.25));
  EXPECT_EQ(ds.GetFieldValue("t"), Variant(std::string()));  // an empty text block
  // This blob holds "xy" and still gives a null variant, so null here does not mean that the cell
  // is empty. The stream or string view shows the bytes.
  EXPECT_TRUE(ds.GetFieldValue("b").IsNull());
  ds.Next();
  // The variant type depends on the value and not on the column: the same column gave Integer in
  // the record before.
  EXPECT_EQ(ds.GetFieldValue("i").VarType(), TVarType::Int64);
  EXPECT_EQ(ds.GetFieldValue("i").AsInt64(), kBig);
  EXPECT_TRUE(ds.GetFieldValue("t").IsNull());  // no cell
  EXPECT_TRUE(ds.GetFieldValue("b").IsNull());
}

TEST(SQLiteDataFieldValue, DateTimeByStorageCode) {
  TFilled filled =
      MakeDataSet({{"i", kStorageInteger},
                   {"f", kStorageFloat},
                   {"t", kStorageText},
                   {"u", kStorageText},
                   {"b", kStorageBlob}},
                  {NewIntegerCell(45293), NewFloatCell(45000.75), NewTextCell("2024-01-02"),
                   NewTextCell("not a date"), Blob(RawBytes(2.5))});
  IDataSet& ds = *filled.DataSet;
  // Numbers count days, with the time of day as the fraction: 45000.75 is 18:00 on day 45000. Day
  // 45293 is 2024-01-02, so the text cell checked below gives the same number.
  EXPECT_EQ(ds.GetAsDateTime("i").Days, 45293.0);
  EXPECT_EQ(ds.GetAsDateTime("f").Days, 45000.75);
  EXPECT_EQ(ds.GetAsDateTime("t").Days, 45293.0);
  // Text that is no date gives day 0 and raises nothing, so the result cannot be told from a real
  // zero date.
  EXPECT_EQ(ds.GetAsDateTime("u").Days, 0.0);
  // Eight blob bytes are taken as the memory image of a double, by the date view as well as by the
  // float view.
  EXPECT_EQ(ds.GetAsDateTime("b").Days, 2.5);
  EXPECT_EQ(ds.GetAsFloat("b"), 2.5);
}

TEST(SQLiteDataFieldStream, HoldsTheCellBytesPositionedAtTheEnd) {
  TFilled filled = MakeDataSet({{"i", kStorageInteger},
                                {"f", kStorageFloat},
                                {"t", kStorageText},
                                {"u", kStorageText},
                                {"b", kStorageBlob}},
                               {NewIntegerCell(kBig + 1), NewFloatCell(1.5), NewTextCell("abc"),
                                nullptr, Blob(std::string("\0z\0", 3))});
  IDataSet& ds = *filled.DataSet;
  const struct {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"i", std::string("\x02\x00\x00\x00", 4)},  // the low 32 bits of 2^32 + 2
      {"f", RawBytes(1.5)},
      {"t", "abc"},
      {"u", ""},
      {"b", std::string("\0z\0", 3)},
  };
  for (const auto& c : cases) {
    std::unique_ptr<TStream> stream = ds.GetAsStream(c.Name);
    // The position equals the size, so a caller who wants the content has to rewind first, as
    // Bytes does. For the absent text cell both are 0.
    EXPECT_EQ(stream->Position(), static_cast<std::int64_t>(c.Bytes.size())) << c.Name;
    EXPECT_EQ(Bytes(*stream), c.Bytes) << c.Name;
  }
}

// ---------------------------------------------------------------------------------------------
// Writing

// One record with a cell of each storage code: i (99), f (9.5), t ("old") and b ("old").
TFilled OneCellOfEachStorage() {
  // Each call builds a new set, so no case sees the writes of another. The starting values differ
  // from the results expected by the cases, so a write that stored nothing would be noticed.
  return MakeDataSet(
      {{"i", kStorageInteger}, {"f", kStorageFloat}, {"t", kStorageText}, {"b", kStorageBlob}},
      {NewIntegerCell(99), NewFloatCell(9.5), NewTextCell("old"), Blob("old")});
}

// Each write is applied to every field of OneCellOfEachStorage and read back in the cell's own
// form (integer as decimal text, float, text, blob bytes).
struct TWriteCase {
  const char* Name;
  // Takes the plain field interface, so one action can be applied unchanged to the four storage
  // codes.
  std::function<void(IField&)> Write;
  // Kept as text because GetAsInteger would cut the value to 32 bits, and 4294967297 would be seen
  // as 1.
  std::string IntegerText;
  double Float;
  std::string Text;
  std::string BlobBytes;
};

class SQLiteDataFieldWrite : public ::testing::TestWithParam<TWriteCase> {};

TEST_P(SQLiteDataFieldWrite, StoresInTheCellsOwnForm) {
  const TWriteCase& c = GetParam();
  TFilled filled = OneCellOfEachStorage();
  IDataSet& ds = *filled.DataSet;
  // The index order is that of the columns: i, f, t, b. All four writes are done before the first
  // check, so a write that spilled into a neighbouring cell could show as well.
  for (std::int32_t i = 0; i < 4; ++i) c.Write(*ds.GetField(i));
  EXPECT_EQ(ds.GetAsString("i"), c.IntegerText);
  EXPECT_DOUBLE_EQ(ds.GetAsFloat("f"), c.Float);
  EXPECT_EQ(ds.GetAsString("t"), c.Text);
  EXPECT_EQ(StreamBytes(*ds.FieldByName("b")), c.BlobBytes);
}

// The cell's storage code decides the stored form. True becomes 1 in a number cell, "-1" in text
// and one byte 01 in a blob. Currency puts its eight-byte scaled integer into a blob, so 1.2345 is
// stored as 12345. The string "2.5" leaves 0 in an integer cell, whereas the float -2.7 is
// truncated to -2. A date is written to text without a time when it falls on midnight. The Int64
// variant reaches a blob as decimal text and not as raw bytes.
INSTANTIATE_TEST_SUITE_P(
    Setters, SQLiteDataFieldWrite,
    ::testing::Values(
        TWriteCase{"BooleanTrue", [](IField& f) { f.SetAsBoolean(true); }, "1", 1.0, "-1",
                   std::string(1, '\x01')},
        TWriteCase{"BooleanFalse", [](IField& f) { f.SetAsBoolean(false); }, "0", 0.0, "0",
                   std::string(1, '\0')},
        TWriteCase{"IntegerNegative", [](IField& f) { f.SetAsInteger(-5); }, "-5", -5.0, "-5",
                   std::string("\xFB\xFF\xFF\xFF", 4)},
        TWriteCase{"String64Bit", [](IField& f) { f.SetAsString("4294967297"); }, "4294967297",
                   4294967297.0, "4294967297", "4294967297"},
        TWriteCase{"StringHex", [](IField& f) { f.SetAsString("0x10"); }, "16", 0.0, "0x10",
                   "0x10"},
        TWriteCase{"StringNonsense", [](IField& f) { f.SetAsString("abc"); }, "0", 0.0, "abc",
                   "abc"},
        TWriteCase{"StringDecimal", [](IField& f) { f.SetAsString("2.5"); }, "0", 2.5, "2.5",
                   "2.5"},
        TWriteCase{"CurrencyTruncates",
                   [](IField& f) { f.SetAsCurrency(Currency::FromScaled(12345)); }, "1", 1.2345,
                   "1.2345", RawBytes<std::int64_t>(12345)},
        TWriteCase{"CurrencyNegative",
                   [](IField& f) { f.SetAsCurrency(Currency::FromScaled(-19999)); }, "-1", -1.9999,
                   "-1.9999", RawBytes<std::int64_t>(-19999)},
        TWriteCase{"FloatTruncates", [](IField& f) { f.SetAsFloat(-2.7); }, "-2", -2.7, "-2.7",
                   RawBytes(-2.7)},
        TWriteCase{"FloatBeyond32Bits", [](IField& f) { f.SetAsFloat(5e9); }, "5000000000", 5e9,
                   "5000000000", RawBytes(5e9)},
        TWriteCase{"DateTime", [](IField& f) { f.SetAsDateTime(TDateTime(45000.75)); }, "45000",
                   45000.75, "2023-03-15 18:00:00", RawBytes(45000.75)},
        TWriteCase{"DateTimeMidnight", [](IField& f) { f.SetAsDateTime(TDateTime(45293.0)); },
                   "45293", 45293.0, "2024-01-02", RawBytes(45293.0)},
        TWriteCase{"VariantInt64", [](IField& f) { f.SetValue(Variant(std::int64_t{kBig})); },
                   "4294967297", 4294967297.0, "4294967297", "4294967297"},
        TWriteCase{"VariantText", [](IField& f) { f.SetValue(Variant("12")); }, "12", 12.0, "12",
                   "12"}),
    [](const ::testing::TestParamInfo<TWriteCase>& info) { return std::string(info.param.Name); });

TEST(SQLiteDataFieldWriteText, AnyChangeOfBytesIsStoredAndEmptyLeavesNoCell) {
  TFilled filled =
      MakeDataSet({{"t", kStorageText}, {"b", kStorageBlob}}, {NewTextCell("smith"), Blob("abc")});
  IDataSet& ds = *filled.DataSet;
  ds.SetAsString("t", "Smith");  // a change of letter case is a change
  ds.SetAsString("b", "ABC");
  EXPECT_EQ(ds.GetAsString("t"), "Smith");
  EXPECT_EQ(ds.GetAsString("b"), "ABC");
  // Writing the value the cell already has must leave it as it is.
  ds.SetAsString("t", "Smith");
  EXPECT_EQ(ds.GetAsString("t"), "Smith");

  // Writing an empty string removes the cell, so the variant view turns to null while the string
  // view gives "".
  ds.SetAsString("t", "");
  ds.SetAsString("b", "");
  EXPECT_TRUE(ds.GetFieldValue("t").IsNull());
  EXPECT_EQ(ds.GetAsString("t"), "");
  EXPECT_EQ(ds.GetAsString("b"), "");
  EXPECT_EQ(ds.GetAsStream("b")->Size(), 0);

  // A text cell that arrived as a bare terminating zero is emptied to no cell as well.
  TFilled nullText = MakeDataSet({{"t", kStorageText}}, {NewTextCell("")});
  // Confirms the starting point: a text cell with empty content is not null. Without this check
  // the null found after the write could have been there from the beginning.
  EXPECT_FALSE(nullText.DataSet->GetFieldValue("t").IsNull());
  nullText.DataSet->SetAsString("t", "");
  EXPECT_TRUE(nullText.DataSet->GetFieldValue("t").IsNull());
}

TEST(SQLiteDataFieldWriteText, TextBooleanRoundTrips) {
  TFilled filled = MakeDataSet({{"t", kStorageText}}, {NewTextCell("0")});
  // Text stores true as "-1", and the Boolean read takes that for true again. The cell starts as
  // "0", so a lost write would read as false.
  filled.DataSet->SetAsBoolean("t", true);
  EXPECT_EQ(filled.DataSet->GetAsString("t"), "-1");
  EXPECT_TRUE(filled.DataSet->GetAsBoolean("t"));
}

TEST(SQLiteDataFieldWriteValue, UnconvertibleVariantRaisesAndKeepsTheValue) {
  TFilled filled = MakeDataSet({{"i", kStorageInteger}, {"f", kStorageFloat}},
                               {NewIntegerCell(5), NewFloatCell(1.5)});
  IDataSet& ds = *filled.DataSet;
  // The variant has to be converted before anything is stored. Unlike SetAsString, which puts 0
  // into an integer cell for "abc", this way raises, and a null variant is refused by the float
  // cell too.
  EXPECT_THROW(ds.SetFieldValue("i", Variant("abc")), EVariantTypeCastError);
  EXPECT_THROW(ds.SetFieldValue("f", Variant::Null()), EVariantTypeCastError);
  EXPECT_EQ(ds.GetAsInteger("i"), 5);
  EXPECT_EQ(ds.GetAsFloat("f"), 1.5);
}

TEST(SQLiteDataFieldWriteValue, AbsentNumberAndBlobCellsReadAsZeroAndTakeWrites) {
  TFilled filled = MakeDataSet({{"i", kStorageInteger}, {"f", kStorageFloat}, {"b", kStorageBlob}},
                               {nullptr, nullptr, nullptr});
  IDataSet& ds = *filled.DataSet;
  // An absent cell in a number column cannot be told from a stored zero through these views.
  EXPECT_EQ(ds.GetAsInteger("i"), 0);
  EXPECT_EQ(ds.GetAsFloat("f"), 0.0);
  EXPECT_EQ(ds.GetAsString("b"), "");
  // The first write has to make the cell, as there is none to overwrite.
  ds.SetAsInteger("i", 7);
  ds.SetAsFloat("f", 0.5);
  ds.SetAsString("b", "z");
  EXPECT_EQ(ds.GetAsInteger("i"), 7);
  EXPECT_EQ(ds.GetAsFloat("f"), 0.5);
  EXPECT_EQ(ds.GetAsString("b"), "z");
}

struct TStreamCase {
  const char* Name;
  // True passes a null pointer instead of a stream; Content is then not used.
  bool Nil;
  std::string Content;
  std::string IntegerText;
  double Float;
  std::string Text;  // empty: no cell
  std::string BlobBytes;
};

class SQLiteDataFieldSetStream : public ::testing::TestWithParam<TStreamCase> {};

TEST_P(SQLiteDataFieldSetStream, ReadsTheWholeContentFromItsStart) {
  const TStreamCase& c = GetParam();
  TFilled filled = OneCellOfEachStorage();
  IDataSet& ds = *filled.DataSet;
  for (const char* name : {"i", "f", "t", "b"}) {
    // Each field gets a stream of its own, because the setter may leave the position anywhere. The
    // test keeps ownership and passes a plain pointer. As the stream stands at its end, a setter
    // that read from the current position would store nothing.
    std::unique_ptr<TMemoryStream> stream = StreamOf(c.Content);  // positioned at its end
    ds.SetAsStream(name, c.Nil ? nullptr : stream.get());
  }
  EXPECT_EQ(ds.GetAsString("i"), c.IntegerText);
  EXPECT_DOUBLE_EQ(ds.GetAsFloat("f"), c.Float);
  EXPECT_EQ(ds.GetAsString("t"), c.Text);
  // The text cell is absent exactly when the expected text is empty, for the null pointer as well
  // as for a stream without content.
  EXPECT_EQ(ds.GetFieldValue("t").IsNull(), c.Text.empty());
  EXPECT_EQ(StreamBytes(*ds.FieldByName("b")), c.BlobBytes);
}

// Number cells choose by length. Four bytes are a raw integer, so FE FF FF FF is -2, and the float
// cell gets 0; eight bytes are a raw double for the float cell, while the integer cell gets 0. The
// twelve characters of "123456789012" are parsed as a decimal number by both, but the two
// characters "12" give 0. Text and blob cells take the bytes unchanged at each of these lengths.
INSTANTIATE_TEST_SUITE_P(
    Streams, SQLiteDataFieldSetStream,
    ::testing::Values(
        TStreamCase{"Nil", true, "", "0", 0.0, "", ""},
        TStreamCase{"Empty", false, "", "0", 0.0, "", ""},
        TStreamCase{"Short", false, "12", "0", 0.0, "12", "12"},
        TStreamCase{"FourBytes", false, std::string("\xFE\xFF\xFF\xFF", 4), "-2", 0.0,
                    std::string("\xFE\xFF\xFF\xFF", 4), std::string("\xFE\xFF\xFF\xFF", 4)},
        TStreamCase{"EightBytes", false, RawBytes(0.1), "0", 0.1, RawBytes(0.1), RawBytes(0.1)},
        TStreamCase{"LongText", false, "123456789012", "123456789012", 123456789012.0,
                    "123456789012", "123456789012"}),
    [](const ::testing::TestParamInfo<TStreamCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace tamsora::sqlite
