/*
 * Keeps a running count, a sum and the positions of the lowest and highest values of one column,
 * and turns them into a Variant on request. Value first rebuilds stale totals through Recompute,
 * which resets them and folds each shown record in; Fold also takes single records while the
 * totals are current. Minimum and maximum are held as store positions, so Value reads them back
 * from the store it is given.
 */
#include "clientdata/aggregates.h"

#include "clientdata/field_conversion.h"
#include "clientdata/field_value.h"
#include "tamsora/exceptions.h"

namespace tamsora::clientdata {

namespace {

bool HoldsNumbers(TStorageKind kind) {
  return kind == TStorageKind::Int16 || kind == TStorageKind::UInt16 ||
         kind == TStorageKind::Int32 || kind == TStorageKind::Int64 ||
         kind == TStorageKind::Double || kind == TStorageKind::Decimal;
}

bool IsIntegerKind(TStorageKind kind) {
  return HoldsNumbers(kind) && IsInline(kind) && kind != TStorageKind::Double;
}

}  // namespace

TAggregate::TAggregate(TAggregateKind kind, const TRecordStore& store, std::size_t field)
    : Kind_(kind), Field_(field) {
  const TStorageKind storage = store.Kind(field);
  const bool numeric = kind == TAggregateKind::Sum || kind == TAggregateKind::Avg;
  if ((numeric && !HoldsNumbers(storage)) ||
      (kind != TAggregateKind::Count && !IsOrderedKind(storage))) {
    throw XQException("Field '" + store.Defs()[field].Name + "' cannot be summarised that way");
  }
}

void TAggregate::Fold(const TRecordStore& store, std::size_t storeIndex) {
  // Stale totals are left alone, because the next Value call folds the shown records again from
  // zero.
  if (!Current_) return;
  const std::uint8_t* record = store.Record(storeIndex);
  const TFieldValue value = ReadFieldValue(store, record, Field_);
  if (value.Null) return;
  const TStorageKind kind = store.Kind(Field_);
  ++Count_;
  if (HoldsNumbers(kind)) {
    RealSum_ += NumberOf(kind, value);
    // RealSum_ has been kept alongside from the first value, so after an overflow it takes over
    // without a second pass.
    if (IsIntegerKind(kind) && !Overflowed_) {
      Overflowed_ = __builtin_add_overflow(IntegerSum_, value.Integer, &IntegerSum_);
    }
  }
  if (Kind_ == TAggregateKind::Min || Kind_ == TAggregateKind::Max) {
    // The sign makes one comparison serve both tests: with -1, a greater value passes. It is
    // strict, so on a tie the record folded first stays.
    const auto better = [&](const std::optional<std::size_t>& held, int sign) {
      return !held ||
             sign * CompareFieldValues(kind, value,
                                       ReadFieldValue(store, store.Record(*held), Field_), {}) <
                 0;
    };
    if (better(Min_, 1)) Min_ = storeIndex;
    if (better(Max_, -1)) Max_ = storeIndex;
  }
}

void TAggregate::Recompute(const TRecordStore& store, const std::vector<std::uint32_t>* shown) {
  Count_ = 0;
  IntegerSum_ = 0;
  Overflowed_ = false;
  RealSum_ = 0;
  Min_.reset();
  Max_.reset();
  // Must be set before the loops, because Fold returns at once while it is false.
  Current_ = true;
  if (shown != nullptr) {
    for (const std::uint32_t record : *shown) Fold(store, record);
  } else {
    for (std::size_t record = 0; record < store.RecordCount(); ++record) Fold(store, record);
  }
}

Variant TAggregate::Value(const TRecordStore& store, const std::vector<std::uint32_t>* shown) {
  if (!Current_) Recompute(store, shown);
  if (Kind_ == TAggregateKind::Count) return Variant(static_cast<std::int32_t>(Count_));
  // Past this line at least one value was folded, so the average has a non-zero divisor and Min_
  // and Max_ are set for their kinds.
  if (Count_ == 0) return Variant::Null();
  switch (Kind_) {
    case TAggregateKind::Sum:
      if (IsIntegerKind(store.Kind(Field_)) && !Overflowed_) return Variant(IntegerSum_);
      return Variant(RealSum_);
    case TAggregateKind::Avg:
      return Variant(RealSum_ / static_cast<double>(Count_));
    case TAggregateKind::Min:
      return StoredToVariant(store, store.Record(*Min_), Field_);
    default:
      return StoredToVariant(store, store.Record(*Max_), Field_);
  }
}

}  // namespace tamsora::clientdata
