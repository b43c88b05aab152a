// TRecordIndex: the order of a client dataset's index, from a field list such as "name;id": the
// records ordered by the first field, then the next, each ascending unless the field is followed
// by DESC ("name DESC;id"), ignoring letter case when followed by NOCASE ("name NOCASE DESC").
// Records with equal keys keep their store order. The index holds field positions only and
// orders record references (store positions); it never copies a value.
// Plain value; used by one thread at a time together with the store it orders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "clientdata/field_value.h"
#include "clientdata/record_store.h"

namespace tamsora::clientdata {

struct TIndexField {
  std::size_t Field = 0;
  bool Descending = false;
  bool CaseInsensitive = false;
};

// The fields of a list "a;b;c" (names compared ignoring ASCII case; blanks around a name
// ignored). With options, each name may be followed by the words ASC, DESC and NOCASE. Throws
// XQException "Field '<name>' not found" for a name the store does not have and "Invalid field
// list '<names>'" (names cut to 64 bytes) for an empty list or entry, for a field without an order
// (nested), and for a list of more than kMaxFieldCount entries.
[[nodiscard]] std::vector<TIndexField> ParseFieldList(const std::vector<TFieldDef>& defs,
                                                      std::string_view names, bool options);

class TRecordIndex {
 public:
  TRecordIndex(std::vector<TIndexField> fields) : Fields_(std::move(fields)) {}  // NOLINT

  const std::vector<TIndexField>& Fields() const { return Fields_; }

  // Negative, zero or positive as record a sorts before, with or after record b (store
  // positions; equal keys order by position).
  [[nodiscard]] int Compare(const TRecordStore& store, std::size_t a, std::size_t b) const;
  // The order of record against keys, one per leading index field (at most Fields().size()),
  // in the index's direction; with partialLast the last key matches every value it starts.
  [[nodiscard]] int CompareWithKeys(const TRecordStore& store, const std::uint8_t* record,
                                    std::span<const TFieldValue> keys, bool partialLast) const;
  // Sorts order (store positions) into index order.
  void Sort(const TRecordStore& store, std::vector<std::uint32_t>& order) const;
  // Where record (a store position not in order) goes in order, which is in index order.
  [[nodiscard]] std::size_t InsertPosition(const TRecordStore& store,
                                           const std::vector<std::uint32_t>& order,
                                           std::size_t record) const;
  // The first position of order whose record is not before keys (see CompareWithKeys).
  [[nodiscard]] std::size_t LowerBound(const TRecordStore& store,
                                       const std::vector<std::uint32_t>& order,
                                       std::span<const TFieldValue> keys, bool partialLast) const;

 private:
  std::vector<TIndexField> Fields_;
};

}  // namespace tamsora::clientdata
