// Values of client dataset fields as the dataset's views compare them: a TFieldValue reads one
// field of a record in place (variable values as a view into the store, no copy), and
// CompareFieldValues orders two values of the same storage kind. Order: NULL before every value;
// integers and doubles by number; decimals by number; 8-bit text, wide text and bytes by their
// units (unsigned), with ASCII letters (and, in wide text, the Latin-1 letters) folded when the
// comparison ignores case. Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "clientdata/field_conversion.h"
#include "clientdata/record_store.h"

namespace tamsora::clientdata {

struct TFieldValue {
  bool Null = true;
  std::int64_t Integer = 0;  // the integer and Boolean kinds
  double Real = 0;           // the Double kind
  std::string_view Bytes;    // the variable kinds; valid while the store is unchanged
};

[[nodiscard]] TFieldValue ReadFieldValue(const TRecordStore& store, const std::uint8_t* record,
                                         std::size_t field);
// A view of stored (which must outlive the view).
[[nodiscard]] TFieldValue ViewOf(const TStoredValue& stored);

struct TCompareOptions {
  bool CaseInsensitive = false;  // text kinds only
  // Text kinds only: a is cut to b's length first, so a value matches every key it starts with.
  bool Partial = false;
};

// True for the kinds whose values have an order here (all but the nested kind).
[[nodiscard]] constexpr bool IsOrderedKind(TStorageKind kind) {
  return kind != TStorageKind::Nested;
}
// True for 8-bit text, wide text and bytes (the kinds that case and partial keys apply to).
[[nodiscard]] constexpr bool IsTextKind(TStorageKind kind) {
  return kind == TStorageKind::Text || kind == TStorageKind::Wide || kind == TStorageKind::Bytes;
}

// Negative, zero or positive as a sorts before, with or after b (both of kind).
[[nodiscard]] int CompareFieldValues(TStorageKind kind, const TFieldValue& a, const TFieldValue& b,
                                     TCompareOptions options);

// A 64-bit key whose unsigned order agrees with CompareFieldValues: when the keys of two
// values differ, the values compare the same way (equal keys tell nothing), so a sort can
// settle most comparisons on the key alone.
[[nodiscard]] std::uint64_t OrderKey(TStorageKind kind, const TFieldValue& value,
                                     bool caseInsensitive);

// One UTF-16 unit with letter case folded as the comparisons ignoring case fold it.
[[nodiscard]] char16_t FoldWide(char16_t c);

// The number a numeric value stands for (integers, doubles, decimals); 0 for a NULL.
[[nodiscard]] double NumberOf(TStorageKind kind, const TFieldValue& value);

}  // namespace tamsora::clientdata
