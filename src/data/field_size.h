// The data size that a result field of each field type reports (IField::GetDataSize), the same
// for every provider. A pure function; thread-safe.
#pragma once

#include <cstdint>

#include "tamsora/data_set.h"

namespace tamsora::data {

// 38 for ftUniString, 200 for the texts, the GUID and the binaries, 1 to 8 for the numbers and
// dates.
std::int32_t FieldSize(TFieldType fieldType);

}  // namespace tamsora::data
