// The options of the commands that print rows (--format, --no-header, --null, --limit, --offset,
// --quiet) and the printing itself. Used by one thread.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "result_output.h"
#include "tamsora/data_set.h"

namespace tamsora::tool {

struct TRowOptions {
  std::string Format;  // "" for the default (result_output.h)
  bool NoHeader = false;
  std::optional<std::string> NullText;  // --null: what stands for NULL
  std::int32_t Limit = -1;
  std::int32_t Offset = 0;
  bool Quiet = false;

  // --limit or --offset was given: the result is read through the paged form.
  [[nodiscard]] bool Paged() const { return Limit >= 0 || Offset > 0; }
};

// Adds --format, --no-header, --null, --limit, --offset and --quiet to command; returns the options
// added (for exclusions).
std::vector<CLI::Option*> AddRowOptions(CLI::App& command, TRowOptions& options);

// Writes every row of rows to standard output in the chosen format, with progress on stderr
// unless quiet (or stderr is no terminal). A result without columns (of a statement that is no
// query) writes nothing.
void WriteRows(IDataSet& rows, const TRowOptions& options);

// The output style the options choose (result_output.h).
[[nodiscard]] TOutputStyle OutputStyleOf(const TRowOptions& options);

}  // namespace tamsora::tool
