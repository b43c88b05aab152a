// TResultDataSet: the complete result of one provider query in memory, served through
// IDataSet. Each provider derives its named result set class from it and fills it with its
// row reader: the columns first (AddColumn, in column order, which makes each column's
// TDataField), then the rows straight into Table(), then RowsAdded. From then on the data set
// is independent of the database; its users move the cursor and read or overwrite values in
// memory, and nothing is written back.
//
// Invariants:
//   - Table() holds every value; the record r (1-based) is the table's row r - 1.
//   - Every result column has its own field, at its position, so equal column names never
//     shift the layout. The name table (97 buckets, ASCII letter case ignored) is made at the
//     first lookup by name; it finds the first column of a name.
//   - The data set holds one reference to each field and to each row it handed out (TRowCache).
//     Fields and rows point back to it without a reference; the destructor detaches them, so
//     one that outlives the data set throws XQException instead of touching it.
//   - Record numbers are 1-based, RecNo 0 while there are no records. The cursor rules are
//     those of TRecordCursor (SetRecNo and row access leave Bof and Eof alone).
// Used by one thread at a time; it takes no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/hash_list.h"
#include "common/interfaced_object.h"
#include "data/data_field.h"
#include "data/record_cursor.h"
#include "data/result_table.h"
#include "data/row_cache.h"
#include "data/value_rules.h"
#include "tamsora/data_set.h"

namespace tamsora::data {

class TResultDataSet : public common::TXQImplements<common::TXQInterfacedObject, IDataSet> {
  TAMSORA_CLASS(TResultDataSet, common::TXQInterfacedObject)

  // Detaches the fields and rows.
  ~TResultDataSet() override;
  TResultDataSet(const TResultDataSet&) = delete;
  TResultDataSet& operator=(const TResultDataSet&) = delete;

  // Filling (the provider's row reader). Describes the next column: a table column of storage
  // and its field. Only before the first row. Throws std::bad_alloc.
  void AddColumn(std::string_view fieldName, TFieldType dataType, TStorage storage,
                 std::int32_t dataSize);
  // Room for count columns, so that describing them allocates once for all.
  void ReserveColumns(std::size_t count) {
    Table_.ReserveColumns(count);
    Fields_.reserve(count);
  }
  // The values, for the row reader to append to.
  [[nodiscard]] TResultTable& Table() noexcept { return Table_; }
  // After rows were appended: makes the first record current when there was none.
  void RowsAdded() noexcept;

  // The value of column fieldIndex in the current record and its row. Throws EListError with
  // the position (RecNo - 1) * FieldCount + fieldIndex when there is no such value (always so
  // while there is no record).
  struct TCurrentValue {
    TValue& Value;
    std::size_t Row;
    const TResultTable::TLocation& Location;
  };
  [[nodiscard]] TCurrentValue CurrentValue(std::int32_t fieldIndex) {
    const std::size_t row = static_cast<std::size_t>(Cursor_.RecNo()) - 1;
    if (row >= Table_.RowCount() || static_cast<std::size_t>(fieldIndex) >= Fields_.size()) {
      RaiseNoValue(fieldIndex);
    }
    // The fields of a record are read one after the other: its location is worked out once.
    if (row != LocatedRow_) {
      Located_ = TResultTable::Locate(row);
      LocatedRow_ = row;
    }
    return {Table_.At(static_cast<std::size_t>(fieldIndex), Located_), row, Located_};
  }
  // Whether the current record has a value in column fieldIndex.
  [[nodiscard]] bool HasCurrentValue(std::int32_t fieldIndex) const noexcept {
    const std::size_t row = static_cast<std::size_t>(Cursor_.RecNo()) - 1;
    return row < Table_.RowCount() && static_cast<std::size_t>(fieldIndex) < Fields_.size();
  }
  [[nodiscard]] const TValueRules& Rules() const noexcept { return *Rules_; }

  // IDataSet.
  bool IsEmpty() final { return Table_.RowCount() == 0; }
  std::int32_t GetRecordCount() final { return static_cast<std::int32_t>(Table_.RowCount()); }
  std::int32_t GetRecNo() final { return Cursor_.RecNo(); }
  // Throws XQException "List index out of bounds (%d)" outside 1 to the record count.
  void SetRecNo(std::int32_t value) final { MoveTo(value); }
  // The row of record index + 1, made current; cached per index. Throws as SetRecNo.
  InterfacePtr<IDataRow> GetRow(std::int32_t index) final;
  // GetRow(RecNo - 1).
  InterfacePtr<IDataRow> GetCurrentRow() final { return GetRow(Cursor_.RecNo() - 1); }
  bool Eof() final { return Cursor_.Eof(); }
  bool Bof() final { return Cursor_.Bof(); }
  // The moves do nothing while there is no record.
  void First() final;
  void Next() final {
    if (Table_.RowCount() != 0) Cursor_.Next(GetRecordCount());
  }
  void Prior() final;
  void Last() final;
  std::int32_t GetFieldCount() final { return static_cast<std::int32_t>(Fields_.size()); }
  // Throws EListError "List index out of bounds (%d)" for a bad position.
  InterfacePtr<IField> GetField(std::int32_t index) final;
  // Nil when no column has the name (ASCII letter case ignored).
  InterfacePtr<IField> FieldByName(const std::string& fieldName) final;
  // The by-name accessors: the same operation of the first field of the name; XQException
  // "Field \"<name>\" not found" for a name without a column.
  std::int32_t GetFieldIndex(const std::string& fieldName) final;
  Variant GetFieldValue(const std::string& fieldName) final;
  void SetFieldValue(const std::string& fieldName, const Variant& v) final;
  bool GetAsBoolean(const std::string& fieldName) final;
  void SetAsBoolean(const std::string& fieldName, bool value) final;
  std::int32_t GetAsInteger(const std::string& fieldName) final;
  void SetAsInteger(const std::string& fieldName, std::int32_t value) final;
  std::string GetAsString(const std::string& fieldName) final;
  void SetAsString(const std::string& fieldName, const std::string& value) final;
  Currency GetAsCurrency(const std::string& fieldName) final;
  void SetAsCurrency(const std::string& fieldName, Currency value) final;
  double GetAsFloat(const std::string& fieldName) final;
  void SetAsFloat(const std::string& fieldName, double value) final;
  TDateTime GetAsDateTime(const std::string& fieldName) final;
  void SetAsDateTime(const std::string& fieldName, TDateTime value) final;
  std::unique_ptr<TStream> GetAsStream(const std::string& fieldName) final;
  void SetAsStream(const std::string& fieldName, TStream* stream) final;
  std::string GetText(const std::string& fieldName) final;
  void SetText(const std::string& fieldName, const std::string& value) final;
  // An in-memory result carries no data packet: GetData Null, GetXMLData empty, SetData,
  // SetXMLData and Refresh nothing.
  Variant GetData() final { return Variant::Null(); }
  void SetData(const Variant& /*value*/) final {}
  std::string GetXMLData() final { return {}; }
  void SetXMLData(const std::string& /*value*/) final {}
  void Refresh() final {}

 protected:
  // An empty data set (RecNo 0, Bof and Eof True) whose fields follow rules (a table that
  // lives as long as the program).
  explicit TResultDataSet(const TValueRules& rules);

 private:
  [[noreturn]] void RaiseNoValue(std::int32_t fieldIndex) const;
  void MoveTo(std::int64_t recNo) { Cursor_.MoveTo(recNo, GetRecordCount()); }
  TDataField& Field(std::size_t position) const {
    return static_cast<TDataField&>(*Fields_[position]);
  }
  // The field of the first column named fieldName; throws XQException when there is none.
  TDataField& RequireField(const std::string& fieldName);
  // The name table, built at the first call.
  common::TSortableHashStringInterfaceList& Names();

  const TValueRules* Rules_;
  TResultTable Table_;
  std::size_t LocatedRow_ = 0;  // the row CurrentValue found last, and where it lies
  TResultTable::TLocation Located_ = TResultTable::Locate(0);
  TRecordCursor Cursor_;
  std::vector<InterfacePtr<IField>> Fields_;  // every column's field, by position
  std::unique_ptr<common::TSortableHashStringInterfaceList> Names_;
  TRowCache Rows_;
};

}  // namespace tamsora::data
