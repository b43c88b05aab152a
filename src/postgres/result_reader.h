// Reading a server result into a result table: every value once, parsed by its column's form
// (integers, Booleans "t" / "f", floats in the server's forms, texts converted to the module's
// code page, bytea decoded), so reads from the data set parse nothing. Each column gets its
// reader from its mapping and the format the server sent it in; the text format is the one
// requested today, and a binary column would add its own readers to the same choice. Pure
// functions over the caller's objects; the caller serialises access to them.
#pragma once

#include <span>

#include "data/result_data_set.h"
#include "postgres/postgres_data_types.h"
#include "postgres/pq_library.h"

namespace tamsora::postgres {

// Describes the columns of res (mappings[c] for column c; names as the server reports them)
// and appends every row of res to dataSet. Throws std::bad_alloc, and XQException for a value
// beyond 4 GiB.
void ReadResultRows(const TPqApi& api, const PGresult* res,
                    std::span<const TPostgresColumnMapping> mappings,
                    data::TResultDataSet& dataSet);

}  // namespace tamsora::postgres
