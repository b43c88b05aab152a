// The configuration of the database initializer (unit Tamsora_DataPersistence_InitializerImpl):
// ordered item collections that the host fills by name. An initialization holds conditions and
// the statements to run when they hold; a condition holds compares over one query's first
// record. Evaluation (DoCompare, Check) runs queries on the provider it is given and changes
// nothing.
//
// Ownership: every collection owns its items; TCondition owns its Compares and TInitialization
// its Conditions and ExecuteSQL, each created with the item and destroyed with it. Combination is
// left to right over every item, without short cut; the first item's ConjunctionType is not used.
// Used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tamsora/collection.h"
#include "tamsora/data_provider.h"
#include "tamsora/data_set.h"
#include "tamsora/object.h"

namespace tamsora::services {

// The test a compare item makes (stored names as configured; note "ctqualOrLess").
enum class TCompareType : std::uint8_t {
  ctFieldExist,
  ctFieldNotExist,
  ctEqual,
  ctNotEqual,
  ctGreater,
  ctEqualOrGreater,
  ctLess,
  ctqualOrLess,
};
TAMSORA_ENUM(TCompareType, "ctFieldExist", "ctFieldNotExist", "ctEqual", "ctNotEqual", "ctGreater",
             "ctEqualOrGreater", "ctLess", "ctqualOrLess")

// How an item's result joins the results before it: AND (jtJunction) or OR (jtDisjunction).
enum class TConjunctionType : std::uint8_t { jtJunction, jtDisjunction };
TAMSORA_ENUM(TConjunctionType, "jtJunction", "jtDisjunction")

// One test on a column of the current record. Published: ExpectValue (""), CompareType
// (ctEqual), FieldName (""), ConjunctionType (jtJunction); method DoCompare.
class TCompareItem : public TCollectionItem {
  TAMSORA_CLASS(TCompareItem, TCollectionItem)

  explicit TCompareItem(TCollection* collection) : TCollectionItem(collection) {}

  // For a blank FieldName or a column dataSet lacks: CompareType is ctFieldNotExist. Otherwise
  // the column's text against ExpectValue: ctEqual same length and equal with a to z folded,
  // ctNotEqual not so after trimming both, the orderings by that folded byte order (texts, never
  // numbers). XQException for a nil dataSet with a FieldName.
  bool DoCompare(IDataSet* dataSet) const;

  std::string ExpectValue;
  TCompareType CompareType = TCompareType::ctEqual;
  std::string FieldName;
  TConjunctionType ConjunctionType = TConjunctionType::jtJunction;
};

// The compares over one query. Published: QuerySQL (""); method DoCompare.
class TCompares : public TCollection {
  TAMSORA_CLASS(TCompares, TCollection)

  TCompares();

  // False for a blank QuerySQL or a query without records; otherwise the items' DoCompare of its
  // first record combined. Query errors propagate; EListError::OutOfBounds(0) without items;
  // XQException for a nil dataProvider.
  bool DoCompare(IDataProvider* dataProvider) const;

  std::string QuerySQL;
};

// Published: Compares (read-only, owned), ConjunctionType (jtJunction).
class TCondition : public TCollectionItem {
  TAMSORA_CLASS(TCondition, TCollectionItem)

  explicit TCondition(TCollection* collection);
  ~TCondition() override;

  TCompares* GetCompares() const { return Compares_.get(); }

  TConjunctionType ConjunctionType = TConjunctionType::jtJunction;

 private:
  std::unique_ptr<TCompares> Compares_;
};

class TConditions : public TCollection {
  TAMSORA_CLASS(TConditions, TCollection)

  TConditions();

  // False for a nil dataProvider; otherwise each condition's Compares.DoCompare combined, each
  // running its own query. Errors as TCompares::DoCompare (EListError::OutOfBounds(0) without
  // conditions).
  bool Check(IDataProvider* dataProvider) const;
};

// One statement of an initialization. Published: SQL ("").
class TSQLItem : public TCollectionItem {
  TAMSORA_CLASS(TSQLItem, TCollectionItem)

  explicit TSQLItem(TCollection* collection) : TCollectionItem(collection) {}

  std::string SQL;
};

// Published: Conditions and ExecuteSQL (a collection of TSQLItem), both read-only and owned.
class TInitialization : public TCollectionItem {
  TAMSORA_CLASS(TInitialization, TCollectionItem)

  explicit TInitialization(TCollection* collection);
  ~TInitialization() override;

  TConditions* GetConditions() const { return Conditions_.get(); }
  TCollection* GetExecuteSQL() const { return ExecuteSQL_.get(); }

 private:
  std::unique_ptr<TConditions> Conditions_;
  std::unique_ptr<TCollection> ExecuteSQL_;
};

class TInitializations : public TCollection {
  TAMSORA_CLASS(TInitializations, TCollection)

  TInitializations();

  // The item at index; EListError::OutOfBounds outside 0 .. Count - 1. Published.
  TInitialization* GetInitialization(std::int32_t index) const;
};

}  // namespace tamsora::services
