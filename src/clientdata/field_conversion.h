// The conversions between a Variant and the stored form of one client dataset field, shared by
// the field objects (which read and write the active record) and the dataset's views (which
// compare search keys and filter literals with stored values). Values convert by the runtime's
// Variant rules; a value that does not convert throws that conversion's error. Pure functions;
// safe from any thread as long as the code page does not change meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "clientdata/record_store.h"
#include "tamsora/variant.h"

namespace tamsora::clientdata {

// One value in a field's storage form: Integer for the integer and Boolean kinds, Real for the
// Double kind, Bytes (owned) for the variable kinds.
struct TStoredValue {
  bool Null = true;
  std::int64_t Integer = 0;
  double Real = 0;
  std::string Bytes;
};

// value converted for def, stored as kind. Empty and Null give a NULL value. Throws the
// conversion's error, or EConvertError for a nested dataset field, which takes no value.
[[nodiscard]] TStoredValue ToStoredValue(const TFieldDef& def, TStorageKind kind,
                                         const Variant& value);

// The value of field in record (a record or the edit buffer of store) as a Variant: Null for a
// NULL and for a nested dataset.
[[nodiscard]] Variant StoredToVariant(const TRecordStore& store, const std::uint8_t* record,
                                      std::size_t field);

// The UTF-16 text of a stored wide value (host byte order, a trailing odd byte ignored), and
// the stored bytes of a UTF-16 text.
[[nodiscard]] std::u16string WideFromBytes(std::string_view bytes);
[[nodiscard]] std::string_view BytesOfWide(std::u16string_view text);

}  // namespace tamsora::clientdata
