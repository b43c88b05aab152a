// Reading a server result into a result table: every value once, by its column's form
// (integers, Booleans "t" / "f", floats in the server's forms, texts converted to the module's
// code page, bytea decoded; other texts stay in the result), so reads parse nothing. Each column
// gets its reader from its mapping and the format the server sent it in; the text format is the one
// requested today, and a binary column would add its own readers to the same choice. Pure
// functions over the caller's objects; the caller serialises access to them.
#pragma once

#include <memory>
#include <span>

#include "data/result_data_set.h"
#include "postgres/postgres_data_types.h"
#include "postgres/pq_library.h"

namespace tamsora::postgres {

// Describes the columns of result (mappings[c] for column c; names as the server reports them)
// and appends every row of result to dataSet, which keeps result and its library while its
// texts point into it. Throws std::bad_alloc, and XQException for a value beyond 4 GiB.
void ReadResultRows(std::shared_ptr<const TPqLibrary> library, TPqResult result,
                    std::span<const TPostgresColumnMapping> mappings,
                    data::TResultDataSet& dataSet);

}  // namespace tamsora::postgres
