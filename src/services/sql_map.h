// The data control's SQL map (unit Tamsora_DataPersistence_DataControlImpl): TSQLMap keeps named
// statements, TSQL items found by their ID (ASCII letter case ignored). The host fills the map
// through its published methods (Add, then the new item's ID and SQL); the data control reads it.
// Not synchronised: filled before use, then only read, one caller at a time.
#pragma once

#include <string>

#include "common/id_collection.h"

namespace tamsora::services {

// One named statement. Published properties, in order: ID (through SetID) and SQL.
class TSQL : public common::TXQCollectionItem {
  TAMSORA_CLASS(TSQL, common::TXQCollectionItem)

  const std::string& GetSQL() const { return SQL_; }
  // Stores value trimmed (bytes up to 32 removed at both ends) unless that equals the stored text
  // byte for byte: letter case matters inside SQL literals, so a text that differs only in case
  // is a new text.
  void SetSQL(const std::string& value);

 protected:
  explicit TSQL(common::TXQCollection* collection) : TXQCollectionItem(collection) {}

 private:
  std::string SQL_;
};

class TSQLMap : public common::TXQCollection {
  TAMSORA_CLASS(TSQLMap, common::TXQCollection)

  // The SQL of the statement id ("" for a blank id, an id the map does not hold, or a statement
  // without SQL). The id is matched as passed, not trimmed. Published.
  std::string GetSQL(const std::string& id) const { return SQLOf(id); }
  // The same text, not copied: valid until the statement changes or leaves the map.
  const std::string& SQLOf(const std::string& id) const;

 protected:
  // An empty map whose Add and Insert create TSQL items.
  TSQLMap();
};

}  // namespace tamsora::services
