// Importing CSV: the records of a CSV file (csv_reader.h) into a table, matched to its columns
// by the names of the header record, all rows in one transaction, read and inserted one at a
// time (constant memory). Used by one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tamsora/data_provider.h"

namespace tamsora::tool {

struct TCsvImport {
  std::string InputFile;  // "-": standard input
  std::string Table;
  // Make the table first, its columns named by the header (text columns on a server).
  bool Create = false;
  // The unquoted field that stands for NULL; nothing: an empty unquoted field is NULL.
  std::optional<std::string> NullText;
  bool Quiet = false;
};

// Imports as above and returns the rows imported. Throws TToolError: usage for a file that
// cannot be opened, data for malformed input (naming its line), for a record whose field count
// differs from the header's, and for what the database refuses; nothing is imported then.
std::int64_t ImportCsv(IDataProvider& provider, const TCsvImport& import);

}  // namespace tamsora::tool
