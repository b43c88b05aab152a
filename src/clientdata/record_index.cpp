/*
 * Orders records by a list of fields and finds places in that order. ParseFieldList turns text
 * into field positions and flags, which the comparisons apply field by field until one differs.
 * Sorting and inserting use the full comparison, while key search compares a record with leading
 * key values only. The order vector belongs to the caller and holds store positions; the binary
 * searches need it already sorted by the same fields over the current values.
 */
#include "clientdata/record_index.h"

#include <algorithm>

#include "clientdata/value_codec.h"
#include "runtime/ascii_case.h"
#include "tamsora/exceptions.h"
#include "tamsora/packet_limits.h"

namespace tamsora::clientdata {

namespace {

// Writes position only on a match; the returned pointer refers into defs.
const TFieldDef* FindDef(const std::vector<TFieldDef>& defs, std::string_view name,
                         std::size_t& position) {
  for (std::size_t i = 0; i < defs.size(); ++i) {
    if (runtime::SameTextAscii(defs[i].Name, name)) {
      position = i;
      return &defs[i];
    }
  }
  return nullptr;
}

// One entry: the whole text names a field, or its last word is an option and the rest is an
// entry (a field name may itself hold blanks). Each of the three options counts once at most.
TIndexField ParseEntry(const std::vector<TFieldDef>& defs, std::string_view entry, bool options) {
  TIndexField field;
  for (int words = 0; words <= 3; ++words) {
    // The whole text is tried before a word is stripped, so a field named "Price DESC" wins over
    // Price descending. "Unit Price DESC NOCASE" loses NOCASE, then DESC, and matches on the third
    // try.
    if (FindDef(defs, entry, field.Field) != nullptr) return field;
    const std::size_t blank = entry.find_last_of(" \t");
    if (!options || blank == std::string_view::npos || words == 3) break;
    const std::string_view word = entry.substr(blank + 1);
    if (runtime::SameTextAscii(word, "DESC")) {
      field.Descending = true;
    } else if (runtime::SameTextAscii(word, "NOCASE")) {
      field.CaseInsensitive = true;
    } else if (!runtime::SameTextAscii(word, "ASC")) {
      break;
    }
    entry = TrimBlanks(entry.substr(0, blank));
  }
  throw XQException("Field '" + std::string(entry) + "' not found");
}

// The message quotes at most the first 64 bytes of a hostile list.
[[noreturn]] void InvalidList(std::string_view names) {
  const std::string shown =
      names.size() > 64 ? std::string(names.substr(0, 64)) + "..." : std::string(names);
  throw XQException("Invalid field list '" + shown + "'");
}

// Holds the key beside the record number, so most comparisons in the sort stay within this array.
struct TSortEntry {
  std::uint64_t Key;
  std::uint32_t Record;
};

}  // namespace

std::vector<TIndexField> ParseFieldList(const std::vector<TFieldDef>& defs, std::string_view names,
                                        bool options) {
  std::vector<TIndexField> fields;
  std::string_view rest = names;
  for (;;) {
    const std::size_t separator = rest.find(';');
    const std::string_view entry = TrimBlanks(rest.substr(0, separator));
    // Refuses an empty list as well as a doubled or trailing semicolon: "A;" leaves an empty
    // second entry.
    if (entry.empty()) InvalidList(names);
    if (fields.size() == kMaxFieldCount) InvalidList(names);
    fields.push_back(ParseEntry(defs, entry, options));
    if (!IsOrderedKind(FieldTypeInfo(defs[fields.back().Field].DataType).Storage)) {
      InvalidList(names);
    }
    if (separator == std::string_view::npos) break;
    rest.remove_prefix(separator + 1);
  }
  return fields;
}

int TRecordIndex::Compare(const TRecordStore& store, std::size_t a, std::size_t b) const {
  const std::uint8_t* x = store.Record(a);
  const std::uint8_t* y = store.Record(b);
  for (const TIndexField& field : Fields_) {
    int c = CompareFieldValues(store.Kind(field.Field), ReadFieldValue(store, x, field.Field),
                               ReadFieldValue(store, y, field.Field), {field.CaseInsensitive});
    if (c != 0) return field.Descending ? -c : c;
  }
  // Equal records go by store position, even under descending fields. No two different records
  // tie, so the result does not depend on std::sort being stable.
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Keys may cover only the leading fields; records that agree on those give 0. Surplus keys are
// ignored.
int TRecordIndex::CompareWithKeys(const TRecordStore& store, const std::uint8_t* record,
                                  std::span<const TFieldValue> keys, bool partialLast) const {
  for (std::size_t i = 0; i < keys.size() && i < Fields_.size(); ++i) {
    const TIndexField& field = Fields_[i];
    // Only the last key given may match as a prefix: Smith and Jo find Smith, John, but Smi and
    // John do not. The record must stay the first argument below, since that is the side that gets
    // cut.
    const TCompareOptions options{field.CaseInsensitive, partialLast && i + 1 == keys.size()};
    const int c = CompareFieldValues(store.Kind(field.Field),
                                     ReadFieldValue(store, record, field.Field), keys[i], options);
    if (c != 0) return field.Descending ? -c : c;
  }
  return 0;
}

void TRecordIndex::Sort(const TRecordStore& store, std::vector<std::uint32_t>& order) const {
  if (Fields_.empty() || order.size() < 2) return;
  // The first field's order key settles most comparisons without touching the records.
  const TIndexField& first = Fields_.front();
  const TStorageKind kind = store.Kind(first.Field);
  std::vector<TSortEntry> entries;
  entries.reserve(order.size());
  for (const std::uint32_t record : order) {
    std::uint64_t key = OrderKey(kind, ReadFieldValue(store, store.Record(record), first.Field),
                                 first.CaseInsensitive);
    // Flipping the bits reverses the unsigned order, so 5 sorts before 1. Equal keys stay equal
    // and fall through to Compare, which handles descending fields itself.
    if (first.Descending) key = ~key;
    entries.push_back({key, record});
  }
  std::sort(entries.begin(), entries.end(), [&](const TSortEntry& a, const TSortEntry& b) {
    if (a.Key != b.Key) return a.Key < b.Key;
    return Compare(store, a.Record, b.Record) < 0;
  });
  for (std::size_t i = 0; i < entries.size(); ++i) order[i] = entries[i].Record;
}

std::size_t TRecordIndex::InsertPosition(const TRecordStore& store,
                                         const std::vector<std::uint32_t>& order,
                                         std::size_t record) const {
  // A new record goes behind its equals when its store position is higher: with records 0 and 2
  // equal to it in the order 4, 0, 2, record 3 lands at 3.
  const auto at = std::upper_bound(
      order.begin(), order.end(), record,
      [&](std::size_t value, std::uint32_t element) { return Compare(store, value, element) < 0; });
  return static_cast<std::size_t>(at - order.begin());
}

std::size_t TRecordIndex::LowerBound(const TRecordStore& store,
                                     const std::vector<std::uint32_t>& order,
                                     std::span<const TFieldValue> keys, bool partialLast) const {
  // Finds the first record not before the keys, or the size of order if there is none; the caller
  // must still check for a match. For 10, 20, 20, 30, key 20 gives 1 and key 25 gives 3.
  const auto at = std::partition_point(order.begin(), order.end(), [&](std::uint32_t element) {
    return CompareWithKeys(store, store.Record(element), keys, partialLast) < 0;
  });
  return static_cast<std::size_t>(at - order.begin());
}

}  // namespace tamsora::clientdata
