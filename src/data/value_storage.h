// TStorage: how a result table keeps the values of one column. Each provider's type mapping
// picks it from the column's field type; the field conversions of data_field.h read and write
// by it.
#pragma once

#include <cstdint>

namespace tamsora::data {

enum class TStorage : std::uint8_t {
  Integer = 1,  // a signed 64-bit integer
  Float = 2,    // an IEEE double
  Text = 3,     // 8-bit text in the module's code page, zero bytes included
  Blob = 4,     // bytes
};

}  // namespace tamsora::data
