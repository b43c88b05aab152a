// TPostgresDataSet: the complete result of one server query in memory, served through
// IDataSet.
//
// Query execution creates it, adds one TPostgresDataField per result column (AddField, in
// column order) and then hands over the server's result (SetResult). From then on the data set
// is independent of the connection and of the provider (it keeps the result and the client
// library it came from); its users move the cursor and read or overwrite values in memory, and
// nothing is written back.
//
// Values:
//   - While nothing was written, values are read from the server's result as they are needed
//     (numbers parsed on each read, texts served from the result's own memory), so a result
//     costs no memory beyond the server's and no work beyond what its users read.
//   - The first write (and, at SetResult, any column whose values need converting: bytea, or
//     texts under an 8-bit code page other than UTF-8) turns the result into cells: one
//     TPostgresCell per value in row-major order, the cell of column c (0-based) in record r
//     (1-based) at (r - 1) * FieldCount + c, texts in one arena; a value written later gets a
//     block of its own. Reads then come from the cells.
//   - A value keeps SQL NULL as its own state: GetIsNull reports it, GetValue gives Null and the
//     other readers give 0, False, "", 0.0 or an empty stream; every setter but SetValue(Null)
//     clears it.
// Invariants:
//   - Every result column has its own field, in Columns at its position; the name table (97
//     buckets, ASCII letter case ignored) finds the first column of a name.
//   - Fields and rows point back to the data set without a reference; the destructor detaches
//     them, so one that outlives the data set throws XQException instead of touching it.
//   - Record numbers are 1-based, RecNo 0 while there are no records. The cursor rules are
//     those of every result set of the module (First, Next, Prior, Last; SetRecNo and row
//     access leave Bof and Eof alone).
// Used by one thread at a time; it takes no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/hash_list.h"
#include "common/interfaced_object.h"
#include "data/result_set_base.h"
#include "postgres/postgres_data_field.h"
#include "postgres/pq_library.h"
#include "tamsora/data_set.h"

namespace tamsora::postgres {

// One value: a number (by the column's storage), or the address and size of a text or bytes
// (in the server's result, the data set's arena or a written value's block).
struct TPostgresCell {
  union {
    std::int64_t Integer;
    double Float;
    const char* Text;
  };
  std::uint32_t Size;
  bool Null;
};

class TPostgresDataSet : public data::TResultSetBase<TPostgresDataSet> {
  TAMSORA_CLASS(TPostgresDataSet, common::TXQInterfacedObject)

  // Detaches the fields and rows.
  ~TPostgresDataSet() override;
  TPostgresDataSet(const TPostgresDataSet&) = delete;
  TPostgresDataSet& operator=(const TPostgresDataSet&) = delete;

  // Filling (query execution only). Fields come first, in column order.
  // Takes one reference to field (not nil) and puts it at the next column position.
  void AddField(TPostgresDataField* field);
  // Takes result (TUPLES_OK or COMMAND_OK, with the columns of the fields added), made by
  // library, which the data set keeps loaded for as long as it holds the result.
  void SetResult(std::shared_ptr<const TPqLibrary> library, TPqResult result);

  // The value of column fieldIndex in the current record. Throws EListError with the computed
  // position when it lies outside the values (always so while there is no record).
  [[nodiscard]] TPostgresCell ReadCell(std::int32_t fieldIndex);
  // The same value for writing (the values become cells first).
  [[nodiscard]] TPostgresCell& WritableCell(std::int32_t fieldIndex);
  // The text or bytes of cell.
  static std::string_view BytesOf(const TPostgresCell& cell) { return {cell.Text, cell.Size}; }
  // Makes bytes the text or bytes of cell, a cell of this data set (not NULL any more). Throws
  // XQException for a value beyond 4 GiB and std::bad_alloc, both leaving cell as it was.
  void StoreBytes(TPostgresCell& cell, std::string_view bytes);

  // IDataSet.
  bool IsEmpty() override;
  std::int32_t GetRecordCount() override;
  InterfacePtr<IDataRow> GetRow(std::int32_t index) override;
  std::int32_t GetFieldCount() override;
  // Throws EListError "List index out of bounds (%d)" for a bad position.
  InterfacePtr<IField> GetField(std::int32_t index) override;
  // Nil when no column has the name (ASCII letter case ignored).
  InterfacePtr<IField> FieldByName(const std::string& fieldName) override;
  // The by-name accessors, the cursor, GetCurrentRow and the data packet operations are
  // TResultSetBase's; the by-name ones throw XQException "Field \"<name>\" not found" for a
  // name without a column.

 protected:
  // An empty data set (RecNo 0, Bof and Eof True): common::NewObject<TPostgresDataSet>().
  TPostgresDataSet();

 private:
  friend class data::TResultSetBase<TPostgresDataSet>;

  // The field of the first column named fieldName; throws XQException when there is none.
  TPostgresDataField& RequireField(const std::string& fieldName);
  // The position of column fieldIndex in the current record; EListError outside the values.
  std::size_t Position(std::int32_t fieldIndex) const;
  // The value at row and column of the server's result. With arena, a value that needs
  // converting is appended to it converted, with arenaOffset its offset there (its Text is set
  // once the arena stops growing); otherwise arenaOffset is kNotInArena. Without arena, the
  // value is served as the server sent it (only for values that need no converting).
  static constexpr std::size_t kNotInArena = static_cast<std::size_t>(-1);
  [[nodiscard]] TPostgresCell ResultCell(int row, int column, std::string* arena,
                                         std::size_t& arenaOffset) const;
  // Turns the result into cells (once).
  void Materialize();

  std::shared_ptr<const TPqLibrary> Library_;
  TPqResult Result_;
  bool Materialized_ = false;

  std::int32_t RecordCount_ = 0;
  std::vector<TPostgresCell> Cells_;
  std::string Arena_;
  std::deque<std::string> Written_;  // the blocks of values written later, stable addresses
  common::TSortableHashStringInterfaceList Fields_;
  std::vector<InterfacePtr<IField>> Columns_;  // every column's field, by position
  std::vector<InterfacePtr<IDataRow>> Rows_;
};

}  // namespace tamsora::postgres
