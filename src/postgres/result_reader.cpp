#include "postgres/result_reader.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "postgres/server_text.h"
#include "runtime/code_page.h"

namespace tamsora::postgres {

namespace {

// How the values of a column arrive, and so how they are read.
enum class TColumnForm : std::uint8_t {
  TextInteger,    // a decimal integer (a number with a fraction keeps its integer part)
  TextBoolean,    // "t" or "f", kept as 1 or 0
  TextFloat,      // the server's float or numeric form
  TextAsIs,       // text or bytes kept as sent
  TextConverted,  // UTF-8 text converted to the module's 8-bit code page
  TextBytea,      // bytea in its hex or escape form
};

TColumnForm FormOf(const TPostgresColumnMapping& mapping, bool converting) {
  switch (mapping.Storage) {
    case data::TStorage::Integer:
      return mapping.IsBoolean ? TColumnForm::TextBoolean : TColumnForm::TextInteger;
    case data::TStorage::Float:
      return TColumnForm::TextFloat;
    case data::TStorage::Text:
    case data::TStorage::Blob:
      break;
  }
  if (mapping.IsBytea) return TColumnForm::TextBytea;
  return converting && mapping.Storage == data::TStorage::Text ? TColumnForm::TextConverted
                                                               : TColumnForm::TextAsIs;
}

std::int64_t IntegerOf(std::string_view text) {
  std::int64_t value = 0;
  if (ParseServerInteger(text, value)) return value;
  double real = 0;
  return ParseServerFloat(text, real) && real > -9.2e18 && real < 9.2e18
             ? static_cast<std::int64_t>(real)
             : 0;
}

double FloatOf(std::string_view text) {
  double value = 0;
  return ParseServerFloat(text, value) ? value : 0.0;
}

std::string ByteaOf(const TPqApi& api, std::string_view text) {
  std::string bytes;
  if (DecodeHexBytea(text, bytes)) return bytes;
  std::size_t length = 0;
  // The server's value is zero-terminated, as the library's decoder needs.
  unsigned char* raw =
      api.unescapeBytea(reinterpret_cast<const unsigned char*>(text.data()), &length);
  if (raw == nullptr) throw std::bad_alloc();
  bytes.assign(reinterpret_cast<const char*>(raw), length);
  api.freemem(raw);
  return bytes;
}

// Sets the value of column in row from text, the server's form of it. Texts kept as sent stay
// in the server's result, which the table keeps.
void ReadValue(const TPqApi& api, TColumnForm form, std::string_view text,
               const data::TResultTable::TNewRow& row, std::size_t column,
               data::TResultTable& table) {
  const auto setCopy = [&](std::string_view bytes) {
    row.SetBytes(column, table.CopyBytes(bytes), static_cast<std::uint32_t>(bytes.size()));
  };
  switch (form) {
    case TColumnForm::TextInteger:
      row[column].Integer = IntegerOf(text);
      return;
    case TColumnForm::TextBoolean:
      row[column].Integer = text == "t" ? 1 : 0;
      return;
    case TColumnForm::TextFloat:
      row[column].Float = FloatOf(text);
      return;
    case TColumnForm::TextAsIs:
      row.SetBytes(column, text.data(), static_cast<std::uint32_t>(text.size()));
      return;
    case TColumnForm::TextConverted:
      setCopy(runtime::Utf8ToAnsi(text));
      return;
    case TColumnForm::TextBytea:
      setCopy(ByteaOf(api, text));
      return;
  }
}

// The server's result with the library it came from, kept by a table whose values point into
// it.
struct TKeptResult {
  std::shared_ptr<const TPqLibrary> Library;
  TPqResult Result;
};

}  // namespace

void ReadResultRows(std::shared_ptr<const TPqLibrary> library, TPqResult result,
                    std::span<const TPostgresColumnMapping> mappings,
                    data::TResultDataSet& dataSet) {
  const TPqApi& api = library->Api();
  const PGresult* res = result.Get();
  const bool converting = runtime::AnsiCodePage() != runtime::kCodePageUtf8;
  std::vector<TColumnForm> forms;
  forms.reserve(mappings.size());
  dataSet.ReserveColumns(mappings.size());
  for (std::size_t column = 0; column < mappings.size(); ++column) {
    const TPostgresColumnMapping& mapping = mappings[column];
    const char* name = api.fname(res, static_cast<int>(column));
    dataSet.AddColumn(name != nullptr ? name : "", mapping.FieldType, mapping.Storage,
                      mapping.DataSize);
    forms.push_back(FormOf(mapping, converting));
  }
  if (mappings.empty()) return;
  data::TResultTable& table = dataSet.Table();
  // Kept first: from the first row on, values point into it.
  table.KeepBytes(
      std::make_shared<const TKeptResult>(TKeptResult{std::move(library), std::move(result)}));
  const int rows = api.ntuples(res);
  const std::size_t columns = mappings.size();
  for (int row = 0; row < rows; ++row) {
    const data::TResultTable::TNewRow cells = table.AppendRow();
    for (std::size_t column = 0; column < columns; ++column) {
      const int at = static_cast<int>(column);
      const int length = api.getlength(res, row, at);
      // A NULL has no bytes: only an empty value needs asking whether it is one.
      if (length == 0 && api.getisnull(res, row, at) != 0) {
        // A NULL keeps its column's empty value.
        if (forms[column] == TColumnForm::TextInteger ||
            forms[column] == TColumnForm::TextBoolean || forms[column] == TColumnForm::TextFloat) {
          cells[column].Integer = 0;
        } else {
          cells.SetBytes(column, data::TByteArena::Empty(), 0);
        }
        table.MarkNull(column, cells.Row());
        continue;
      }
      const std::string_view text(api.getvalue(res, row, at), static_cast<std::size_t>(length));
      ReadValue(api, forms[column], text, cells, column, table);
    }
  }

  dataSet.RowsAdded();
}

}  // namespace tamsora::postgres
