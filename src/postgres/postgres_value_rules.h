// How the fields of server results differ from the other result sets' (data::TValueRules): an
// SQL NULL reads as the reader's empty value in every column (Null, 0, "" ...) and SetValue of
// Null or Empty stores one; an empty text stays an empty text; GetIsNull needs a current record;
// a text reads as a float and as a date and time in the server's own forms first ("1e+20",
// "NaN", "2024-05-06 07:08:09.5+02", the zone offset not applied), then in the regional ones.
#pragma once

#include "data/value_rules.h"

namespace tamsora::postgres {

[[nodiscard]] const data::TValueRules& PostgresValueRules() noexcept;

}  // namespace tamsora::postgres
