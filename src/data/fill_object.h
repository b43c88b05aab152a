// Row-to-object mapping: copies one record of a data set into the published properties of an
// object, matching column names to property names. The one algorithm behind IDataRow::FillObject
// of every row class. Runs on the caller's thread; the row and the object are used by one thread
// at a time.
#pragma once

#include "tamsora/data_set.h"
#include "tamsora/object.h"

namespace tamsora::data {

// For every column of row, in column order: the writable published property of object's class
// (own or inherited) whose name equals the column name, ASCII letter case ignored, receives the
// column's value converted to the property's kind; columns without such a property are
// skipped. Each column is handled in its own guard: an error while reading the value,
// converting it or running the setter leaves that property as it was and the next column
// follows. Reads go through row.GetField, so the data set's cursor ends on the row. A nil object
// does nothing and does not touch the row. Throws only what row.GetFieldCount throws.
void FillObject(IDataRow& row, TObject* object);

}  // namespace tamsora::data
