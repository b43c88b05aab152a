/*
 * Decides whether the statements of an initialization apply. TConditions::Check asks the TCompares
 * of each condition, which opens its query and has its items test columns of the result; Combine
 * joins the answers at both levels. Item 0 supplies the starting value at each level, so a list
 * needs at least one item by the time its answers are joined.
 */
#include "services/initializer_items.h"

#include "common/fast_routines.h"
#include "common/string_utils.h"
#include "tamsora/exceptions.h"

namespace tamsora::services {

namespace {

constexpr const char* kUnitName = "Tamsora_DataPersistence_InitializerImpl";

// AND does not bind tighter than OR, because the caller feeds each result back in. Answers true,
// false (jtDisjunction), false (jtJunction) give (true || false) && false = false, where SQL
// precedence would give true. Both operands are computed before the call, so nothing is skipped
// here.
bool Combine(bool result, bool next, TConjunctionType conjunction) {
  return conjunction == TConjunctionType::jtDisjunction ? (result || next) : (result && next);
}

}  // namespace

// ---- TCompareItem ----

TAMSORA_REGISTER_CLASS(TCompareItem, kUnitName, [](auto& c) {
  using I = TCompareItem;
  c.Property("ExpectValue", &I::ExpectValue)
      .Property("CompareType", &I::CompareType)
      .Property("FieldName", &I::FieldName)
      .Property("ConjunctionType", &I::ConjunctionType)
      .Method("DoCompare", &I::DoCompare, {"DataSet"});
})

bool TCompareItem::DoCompare(IDataSet* dataSet) const {
  const bool wantsMissing = CompareType == TCompareType::ctFieldNotExist;
  // Comes before the nil check, so a blank FieldName gets its answer even without a data set.
  if (!common::IsNotBlank(FieldName)) return wantsMissing;
  if (dataSet == nullptr) throw XQException(0, "DoCompare needs a data set; none was given.");
  if (!dataSet->FieldByName(FieldName)) return wantsMissing;
  const std::string value = dataSet->GetAsString(FieldName);
  switch (CompareType) {
    case TCompareType::ctFieldExist:
      return true;
    case TCompareType::ctFieldNotExist:
      return false;
    case TCompareType::ctEqual:
      return common::TextEqualsNoCase(value, ExpectValue);
    case TCompareType::ctNotEqual:
      return !common::TrimmedEqualsNoCase(value, ExpectValue);
    case TCompareType::ctGreater:
      // Digits are compared as text: "10" against an ExpectValue of "9" sorts lower, since "1"
      // comes before "9", so ctGreater fails and ctLess holds.
      return common::CompareText(value, ExpectValue) > 0;
    case TCompareType::ctEqualOrGreater:
      return common::CompareText(value, ExpectValue) >= 0;
    case TCompareType::ctLess:
      return common::CompareText(value, ExpectValue) < 0;
    case TCompareType::ctqualOrLess:
      return common::CompareText(value, ExpectValue) <= 0;
  }
  // Reached only when CompareType holds a value outside the enumerators; the test then fails.
  return false;
}

// ---- TCompares ----

TAMSORA_REGISTER_CLASS(TCompares, kUnitName, [](auto& c) {
  c.Property("QuerySQL", &TCompares::QuerySQL)
      .Method("DoCompare", &TCompares::DoCompare, {"DataProvider"});
})

TCompares::TCompares() : TCollection(TCollectionItemClass::Of<TCompareItem>()) {}

bool TCompares::DoCompare(IDataProvider* dataProvider) const {
  if (common::IsBlank(QuerySQL)) return false;
  if (dataProvider == nullptr)
    throw XQException(0, "DoCompare needs a data provider; none was given.");
  const InterfacePtr<IDataSet> dataSet = dataProvider->OpenSQL(QuerySQL);
  // No item is asked when the query has no records, so even a lone ctFieldNotExist compare yields
  // false here.
  if (!dataSet || dataSet->IsEmpty()) return false;
  bool result = static_cast<const TCompareItem*>(Items(0))->DoCompare(dataSet.Get());
  for (std::int32_t i = 1; i < Count(); ++i) {
    const auto* item = static_cast<const TCompareItem*>(Items(i));
    result = Combine(result, item->DoCompare(dataSet.Get()), item->ConjunctionType);
  }
  return result;
}

// ---- TCondition, TConditions ----

TAMSORA_REGISTER_CLASS(TCondition, kUnitName, [](auto& c) {
  c.ReadOnly("Compares", &TCondition::GetCompares)
      .Property("ConjunctionType", &TCondition::ConjunctionType);
})

TCondition::TCondition(TCollection* collection)
    : TCollectionItem(collection), Compares_(std::make_unique<TCompares>()) {}

TCondition::~TCondition() = default;

TAMSORA_REGISTER_CLASS(TConditions, kUnitName,
                       [](auto& c) { c.Method("Check", &TConditions::Check, {"DataProvider"}); })

TConditions::TConditions() : TCollection(TCollectionItemClass::Of<TCondition>()) {}

bool TConditions::Check(IDataProvider* dataProvider) const {
  if (dataProvider == nullptr) return false;
  // Results are not shared between conditions: two with the same QuerySQL run it twice.
  bool result = static_cast<const TCondition*>(Items(0))->GetCompares()->DoCompare(dataProvider);
  for (std::int32_t i = 1; i < Count(); ++i) {
    const auto* condition = static_cast<const TCondition*>(Items(i));
    // The query runs even when the result can no longer change, so its error still reaches the
    // caller: after a false, a jtJunction condition whose query fails raises instead of leaving
    // the answer false.
    result = Combine(result, condition->GetCompares()->DoCompare(dataProvider),
                     condition->ConjunctionType);
  }
  return result;
}

// ---- TSQLItem, TInitialization, TInitializations ----

TAMSORA_REGISTER_CLASS(TSQLItem, kUnitName, [](auto& c) { c.Property("SQL", &TSQLItem::SQL); })

TAMSORA_REGISTER_CLASS(TInitialization, kUnitName, [](auto& c) {
  // Only getters are published, so the host fills these two collections in place and cannot swap
  // in others.
  c.ReadOnly("Conditions", &TInitialization::GetConditions)
      .ReadOnly("ExecuteSQL", &TInitialization::GetExecuteSQL);
})

TInitialization::TInitialization(TCollection* collection)
    : TCollectionItem(collection),
      Conditions_(std::make_unique<TConditions>()),
      ExecuteSQL_(std::make_unique<TCollection>(TCollectionItemClass::Of<TSQLItem>())) {}

TInitialization::~TInitialization() = default;

TAMSORA_REGISTER_CLASS(TInitializations, kUnitName, [](auto& c) {
  c.Method("GetInitialization", &TInitializations::GetInitialization, {"Index"});
})

TInitializations::TInitializations() : TCollection(TCollectionItemClass::Of<TInitialization>()) {}

TInitialization* TInitializations::GetInitialization(std::int32_t index) const {
  // The cast relies on the constructor above, which names TInitialization as the item class.
  return static_cast<TInitialization*>(Items(index));
}

}  // namespace tamsora::services
