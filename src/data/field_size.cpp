#include "data/field_size.h"

#include <array>
#include <cstddef>

namespace tamsora::data {

namespace {

// Indexed by the ordinal of TFieldType.
constexpr std::array<std::int32_t, 19> FieldSizeTable = {
    1,   2,   4,   8,  8,   8,   8,   8,   8,   8,  // ftBit .. ftNumeric
    200, 200, 200, 38, 200, 200, 200, 200, 200,     // ftString .. ftVarBinary
};

}  // namespace

std::int32_t FieldSize(TFieldType fieldType) {
  const auto ordinal = static_cast<std::size_t>(fieldType);
  return ordinal < FieldSizeTable.size() ? FieldSizeTable[ordinal] : 200;
}

}  // namespace tamsora::data
