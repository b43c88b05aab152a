// How the fields of SQLite results differ from the other result sets' (data::TValueRules): an
// SQL NULL reads as the empty value its column keeps (0 reads "0"; it still reports GetIsNull),
// an empty text written to a text column is the absent text (GetValue Null), GetIsNull is False
// without a current record, and texts are read as numbers and dates in the regional forms.
#pragma once

#include "data/value_rules.h"

namespace tamsora::sqlite {

[[nodiscard]] const data::TValueRules& SQLiteValueRules() noexcept;

}  // namespace tamsora::sqlite
