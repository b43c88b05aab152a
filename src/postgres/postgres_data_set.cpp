/*
 * Serves one query result from memory: the fields are added first, then the result, and each read
 * or write turns the cursor's record and a column into one row-major position. Until the values
 * become cells, a read parses or points into the library's result; afterwards reads and writes
 * share the cell array. ResultCell decodes for both stages. Cell texts are bare pointers into the
 * result, the arena or a written block, so all three must live as long as the cells.
 */
#include "postgres/postgres_data_set.h"

#include <limits>
#include <string>
#include <utility>

#include "data/data_set_row.h"
#include "postgres/server_text.h"
#include "runtime/code_page.h"
#include "tamsora/exceptions.h"

namespace tamsora::postgres {

TAMSORA_REGISTER_CLASS(TPostgresDataSet, "Tamsora_DataPersistence_PostgresDataSet")

TPostgresDataSet::TPostgresDataSet() : Fields_(97) { Fields_.SetCaseSensitive(false); }

TPostgresDataSet::~TPostgresDataSet() {
  for (const InterfacePtr<IField>& field : Columns_) {
    static_cast<TPostgresDataField&>(*field).DetachDataSet();
  }
  // GetRow grows this list up to the index asked for, so the slots of rows nobody requested are
  // nil.
  for (const InterfacePtr<IDataRow>& row : Rows_) {
    if (row) static_cast<data::TDataSetRow&>(*row).DetachDataSet();
  }
}

// Must come before SetResult, which goes by the columns to count the records and to decide on
// conversion.
void TPostgresDataSet::AddField(TPostgresDataField* field) {
  InterfacePtr<IField> reference(static_cast<IField*>(field));
  Columns_.push_back(reference);
  Fields_.AddInterface(field->FieldName(), reference.Get());
}

void TPostgresDataSet::SetResult(std::shared_ptr<const TPqLibrary> library, TPqResult result) {
  Library_ = std::move(library);
  Result_ = std::move(result);
  const TPqApi& api = Library_->Api();
  RecordCount_ = Columns_.empty() ? 0 : api.ntuples(Result_.Get());
  Cursor().Reset();
  if (RecordCount_ > 0) Cursor().RecordsAdded();
  const bool converting = runtime::AnsiCodePage() != runtime::kCodePageUtf8;
  // One column that needs converting turns the whole result into cells, because ReadCell passes no
  // arena and would otherwise hand out the server's raw bytes.
  for (const InterfacePtr<IField>& field : Columns_) {
    const TPostgresColumnMapping& mapping = static_cast<TPostgresDataField&>(*field).Mapping();
    if (mapping.IsBytea || (converting && mapping.Storage == TPostgresStorage::Text)) {
      Materialize();
      break;
    }
  }
}

// With 3 columns, field 1 of record 2 is at (2 - 1) * 3 + 1 = 4. With RecNo 0 the same field gives
// -2, which is refused. The arithmetic is 64-bit so that records times columns cannot overflow.
std::size_t TPostgresDataSet::Position(std::int32_t fieldIndex) const {
  const std::int64_t position = (static_cast<std::int64_t>(Cursor().RecNo()) - 1) *
                                    static_cast<std::int64_t>(Columns_.size()) +
                                fieldIndex;
  const std::int64_t count =
      static_cast<std::int64_t>(RecordCount_) * static_cast<std::int64_t>(Columns_.size());
  // The column needs its own check: with 3 columns, field 3 of record 1 gives position 3, which is
  // a valid position but belongs to the first column of record 2.
  if (position < 0 || position >= count || fieldIndex < 0 ||
      static_cast<std::size_t>(fieldIndex) >= Columns_.size()) {
    throw EListError::OutOfBounds(position);
  }
  return static_cast<std::size_t>(position);
}

TPostgresCell TPostgresDataSet::ResultCell(int row, int column, std::string* arena,
                                           std::size_t& arenaOffset) const {
  arenaOffset = kNotInArena;
  const TPqApi& api = Library_->Api();
  const PGresult* res = Result_.Get();
  TPostgresCell cell{};
  cell.Null = api.getisnull(res, row, column) != 0;
  // The cell was zeroed above, so a NULL carries the number 0 and the size 0.
  if (cell.Null) return cell;
  const TPostgresColumnMapping& mapping =
      static_cast<TPostgresDataField&>(*Columns_[static_cast<std::size_t>(column)]).Mapping();
  std::string_view text(api.getvalue(res, row, column),
                        static_cast<std::size_t>(api.getlength(res, row, column)));
  switch (mapping.Storage) {
    case TPostgresStorage::Integer: {
      // The bounds on real lie just inside the 64-bit range, since casting a double beyond it is
      // undefined. NaN fails both comparisons and gives 0, and the cast cuts towards zero, so
      // -12.7 becomes -12.
      double real = 0;
      if (mapping.IsBoolean) {
        cell.Integer = text == "t" ? 1 : 0;
      } else if (!ParseServerInteger(text, cell.Integer)) {
        // A number with a fraction in an integer column keeps its integer part.
        cell.Integer = ParseServerFloat(text, real) && real > -9.2e18 && real < 9.2e18
                           ? static_cast<std::int64_t>(real)
                           : 0;
      }
      return cell;
    }
    case TPostgresStorage::Float:
      if (!ParseServerFloat(text, cell.Float)) cell.Float = 0;
      return cell;
    case TPostgresStorage::Blob:
    case TPostgresStorage::Text:
      break;
  }
  const bool converting = mapping.IsBytea || (mapping.Storage == TPostgresStorage::Text &&
                                              runtime::AnsiCodePage() != runtime::kCodePageUtf8);
  if (!converting || arena == nullptr) {
    cell.Text = text.data();
    cell.Size = static_cast<std::uint32_t>(text.size());
    return cell;
  }
  std::string converted;
  if (!mapping.IsBytea) {
    converted = runtime::Utf8ToAnsi(text);
  } else if (!DecodeHexBytea(text, converted)) {
    std::size_t length = 0;
    // Bytes not in hex form go to the library's own decoder, which returns the length separately
    // because the data may contain zero bytes. The buffer belongs to the library and is released
    // with its freemem.
    unsigned char* raw =
        api.unescapeBytea(reinterpret_cast<const unsigned char*>(text.data()), &length);
    if (raw == nullptr) throw std::bad_alloc();
    converted.assign(reinterpret_cast<const char*>(raw), length);
    api.freemem(raw);
  }
  // Its address is known once the arena has stopped growing.
  cell.Text = nullptr;
  cell.Size = static_cast<std::uint32_t>(converted.size());
  arenaOffset = arena->size();
  arena->append(converted);
  return cell;
}

// Decodes into locals and moves them into the members last, so a failure midway leaves the data
// set reading from the result. It must run only once: a second pass would replace written values
// with the server's. Texts that need no converting still point into Result_, which therefore stays
// held.
void TPostgresDataSet::Materialize() {
  if (Materialized_) return;
  const std::size_t columns = Columns_.size();
  std::vector<TPostgresCell> cells(static_cast<std::size_t>(RecordCount_) * columns);
  std::vector<std::size_t> arenaOffsets(cells.size(), kNotInArena);
  std::string arena;
  std::size_t index = 0;
  for (int row = 0; row < RecordCount_; ++row) {
    for (std::size_t column = 0; column < columns; ++column, ++index) {
      cells[index] = ResultCell(row, static_cast<int>(column), &arena, arenaOffsets[index]);
    }
  }
  // The arena has its final place (and size) now; a short one lives inside the string.
  Arena_ = std::move(arena);
  // Converted texts of 3, 0 and 5 bytes have offsets 0, 3 and 3; cells without an offset keep the
  // number or pointer they have.
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (arenaOffsets[i] != kNotInArena) cells[i].Text = Arena_.data() + arenaOffsets[i];
  }
  Cells_ = std::move(cells);
  Materialized_ = true;
}

TPostgresCell TPostgresDataSet::ReadCell(std::int32_t fieldIndex) {
  const std::size_t position = Position(fieldIndex);
  if (Materialized_) return Cells_[position];
  std::size_t unused = kNotInArena;
  // The position check above has already refused a bad record or column, so the library is asked
  // only for values that exist.
  return ResultCell(Cursor().RecNo() - 1, fieldIndex, nullptr, unused);
}

TPostgresCell& TPostgresDataSet::WritableCell(std::int32_t fieldIndex) {
  // Checked first, so a bad position throws before the result is converted.
  const std::size_t position = Position(fieldIndex);
  Materialize();
  return Cells_[position];
}

void TPostgresDataSet::StoreBytes(TPostgresCell& cell, std::string_view bytes) {
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw XQException("A value of " + std::to_string(bytes.size()) + " bytes does not fit a cell");
  }
  // A deque does not move its elements when it grows at the end, so even short strings stored
  // inside the string object keep their address. The block of an overwritten value stays until the
  // data set goes, so repeated writes add memory.
  const std::string& block = Written_.emplace_back(bytes);
  cell.Text = block.data();
  cell.Size = static_cast<std::uint32_t>(bytes.size());
  cell.Null = false;
}

bool TPostgresDataSet::IsEmpty() { return RecordCount_ == 0; }

std::int32_t TPostgresDataSet::GetRecordCount() { return RecordCount_; }

// Moves the cursor as a side effect: index 4 goes to record 5. The row object is made on first
// request and kept, so later calls return the same one.
InterfacePtr<IDataRow> TPostgresDataSet::GetRow(std::int32_t index) {
  MoveTo(static_cast<std::int64_t>(index) + 1);
  const auto position = static_cast<std::size_t>(index);
  if (Rows_.size() <= position) Rows_.resize(position + 1);
  InterfacePtr<IDataRow>& row = Rows_[position];
  if (!row)
    row = InterfacePtr<IDataRow>(
        common::NewObject<data::TDataSetRow>(static_cast<IDataSet*>(this), index + 1));
  return row;
}

std::int32_t TPostgresDataSet::GetFieldCount() {
  return static_cast<std::int32_t>(Columns_.size());
}

InterfacePtr<IField> TPostgresDataSet::GetField(std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= Columns_.size()) {
    throw EListError::OutOfBounds(index);
  }
  return Columns_[static_cast<std::size_t>(index)];
}

InterfacePtr<IField> TPostgresDataSet::FieldByName(const std::string& fieldName) {
  // AddField puts only IField references into the list, which is what makes the unchecked cast
  // below valid; nil stays nil through it.
  InterfacePtr<IInterface> found = Fields_.FindInterface(fieldName);
  return InterfacePtr<IField>(static_cast<IField*>(found.Get()));
}

TPostgresDataField& TPostgresDataSet::RequireField(const std::string& fieldName) {
  InterfacePtr<IInterface> found = Fields_.FindInterface(fieldName);
  if (!found) throw XQException("Field \"" + fieldName + "\" not found");
  // The columns hold the field, so it outlives the found reference.
  return static_cast<TPostgresDataField&>(*static_cast<IField*>(found.Get()));
}

}  // namespace tamsora::postgres
