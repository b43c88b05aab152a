// TSQLiteDataSet: the complete result of one SQLite query in memory, served through IDataSet.
//
// Query execution creates it, adds one TDataField per result column (AddField, in column order)
// and then appends every cell, row by row (AddValues). From then on the data set is independent
// of the database; its users move the cursor and read or overwrite values in memory.
//
// Invariants:
//   - Cells holds every cell in row-major order: the cell of column c (0-based) in record r
//     (1-based) is at (r - 1) * FieldCount + c. The data set owns the cells and frees each one
//     by its column's storage code.
//   - Every result column has its own field, in Columns at its position, so equal column names
//     never shift the layout; the name table (97 buckets, ASCII letter case ignored) finds the
//     first column of a name.
//   - Fields and rows point back to the data set without a reference; the destructor detaches
//     them, so one that outlives the data set throws XQException instead of touching it.
//   - Record numbers are 1-based, RecNo 0 while there are no records.
// Used by one thread at a time; it takes no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/hash_list.h"
#include "common/interfaced_object.h"
#include "sqlite/sqlite_cell.h"
#include "sqlite/sqlite_data_field.h"
#include "sqlite/sqlite_data_row.h"
#include "tamsora/data_set.h"

namespace tamsora::sqlite {

class TSQLiteDataSet : public common::TXQImplements<common::TXQInterfacedObject, IDataSet> {
  TAMSORA_CLASS(TSQLiteDataSet, common::TXQInterfacedObject)

  // Frees the cells and detaches the fields and rows.
  ~TSQLiteDataSet() override;
  TSQLiteDataSet(const TSQLiteDataSet&) = delete;
  TSQLiteDataSet& operator=(const TSQLiteDataSet&) = delete;

  // Filling (query execution only). Fields come first, in column order.
  // Takes one reference to field (not nil) and puts it at the next column position; under its
  // name it is found only when no earlier column has that name.
  void AddField(TDataField* field);
  // Appends cells (nil allowed) in order, continuing the last record, and takes ownership of
  // all of them; when the append throws it takes none and the data set is unchanged.
  void AddValues(std::span<void* const> cells);

  // The slot of the cell of column fieldIndex in the current record. A nil integer, float or
  // blob cell is first replaced by a zero-filled one; a nil text cell stays nil. Throws
  // EListError with the computed position when it lies outside the cells (always so while
  // there is no record).
  void*& CellAt(std::int32_t fieldIndex, std::int32_t storageCode);

  // IDataSet.
  bool IsEmpty() override;
  std::int32_t GetRecordCount() override;
  std::int32_t GetRecNo() override;
  // Throws XQException "List index out of bounds (%d)" outside 1 to the record count.
  void SetRecNo(std::int32_t value) override;
  InterfacePtr<IDataRow> GetCurrentRow() override;
  InterfacePtr<IDataRow> GetRow(std::int32_t index) override;
  std::int32_t GetFieldCount() override;
  // Throws EListError "List index out of bounds (%d)" for a bad position.
  InterfacePtr<IField> GetField(std::int32_t index) override;
  // Nil when no column has the name (ASCII letter case ignored).
  InterfacePtr<IField> FieldByName(const std::string& fieldName) override;
  // This and the by-name accessors throw XQException "Field \"<name>\" not found" for a name
  // without a column.
  std::int32_t GetFieldIndex(const std::string& fieldName) override;
  Variant GetFieldValue(const std::string& fieldName) override;
  void SetFieldValue(const std::string& fieldName, const Variant& v) override;
  bool GetAsBoolean(const std::string& fieldName) override;
  void SetAsBoolean(const std::string& fieldName, bool value) override;
  std::int32_t GetAsInteger(const std::string& fieldName) override;
  void SetAsInteger(const std::string& fieldName, std::int32_t value) override;
  std::string GetAsString(const std::string& fieldName) override;
  void SetAsString(const std::string& fieldName, const std::string& value) override;
  Currency GetAsCurrency(const std::string& fieldName) override;
  void SetAsCurrency(const std::string& fieldName, Currency value) override;
  double GetAsFloat(const std::string& fieldName) override;
  void SetAsFloat(const std::string& fieldName, double value) override;
  TDateTime GetAsDateTime(const std::string& fieldName) override;
  void SetAsDateTime(const std::string& fieldName, TDateTime value) override;
  std::unique_ptr<TStream> GetAsStream(const std::string& fieldName) override;
  void SetAsStream(const std::string& fieldName, TStream* stream) override;
  std::string GetText(const std::string& fieldName) override;
  void SetText(const std::string& fieldName, const std::string& value) override;
  // Null: a SQLite result carries no data packet.
  Variant GetData() override;
  void SetData(const Variant& value) override;
  // The empty string.
  std::string GetXMLData() override;
  void SetXMLData(const std::string& value) override;
  void Refresh() override;
  bool Eof() override;
  bool Bof() override;
  void First() override;
  void Next() override;
  void Prior() override;
  void Last() override;

 protected:
  // An empty data set (RecNo 0, Bof and Eof True): common::NewObject<TSQLiteDataSet>().
  TSQLiteDataSet();

 private:
  // The field of the first column named fieldName; throws XQException when there is none.
  TDataField& RequireField(const std::string& fieldName);
  // Checks 1 <= recNo <= record count (throwing as SetRecNo) and makes it current.
  void MoveTo(std::int64_t recNo);
  void FreeCells() noexcept;
  TDataField& Column(std::size_t position) const {
    return static_cast<TDataField&>(*Columns_[position]);
  }

  std::int32_t RecordCountCache_ = 0;
  std::int32_t RecNo_ = 0;
  bool Bof_ = true;
  bool Eof_ = true;
  std::vector<void*> Cells_;
  common::TSortableHashStringInterfaceList Fields_;
  std::vector<InterfacePtr<IField>> Columns_;  // every column's field, by position
  std::vector<InterfacePtr<IDataRow>> Rows_;
};

}  // namespace tamsora::sqlite
