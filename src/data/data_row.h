// TDataRow: one record of a data set, served through IDataRow over the data set's own
// IDataSet: every value operation first makes the row's record current (SetRecNo) and then
// performs the data set's operation, so the cursor follows each access. The row class of every
// data set of the module; rows are made and detached by the data set's TRowCache. Used by one
// thread at a time, together with its data set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/interfaced_object.h"
#include "tamsora/data_set.h"

namespace tamsora::data {

// What the rows of one data set share: the data set, nil once it is gone.
struct TRowLink {
  IDataSet* DataSet;
};

class TDataRow : public common::TXQImplements<common::TXQInterfacedObject, IDataRow> {
  TAMSORA_CLASS(TDataRow, common::TXQInterfacedObject)

  TDataRow(const TDataRow&) = delete;
  TDataRow& operator=(const TDataRow&) = delete;

  // IDataRow. Every operation but GetRecNo throws XQException once the data set is gone;
  // other errors are those of the data set's operations.
  std::int32_t GetRecNo() override;
  std::int32_t GetFieldCount() override;
  InterfacePtr<IField> GetField(std::int32_t index) override;
  InterfacePtr<IField> FieldByName(const std::string& fieldName) override;
  std::int32_t GetFieldIndex(const std::string& fieldName) override;
  Variant GetFieldValue(const std::string& fieldName) override;
  void SetFieldValue(const std::string& fieldName, const Variant& v) override;
  bool GetAsBoolean(const std::string& fieldName) override;
  void SetAsBoolean(const std::string& fieldName, bool value) override;
  std::int32_t GetAsInteger(const std::string& fieldName) override;
  void SetAsInteger(const std::string& fieldName, std::int32_t value) override;
  std::string GetAsString(const std::string& fieldName) override;
  void SetAsString(const std::string& fieldName, const std::string& value) override;
  Currency GetAsCurrency(const std::string& fieldName) override;
  void SetAsCurrency(const std::string& fieldName, Currency value) override;
  double GetAsFloat(const std::string& fieldName) override;
  void SetAsFloat(const std::string& fieldName, double value) override;
  TDateTime GetAsDateTime(const std::string& fieldName) override;
  void SetAsDateTime(const std::string& fieldName, TDateTime value) override;
  std::unique_ptr<TStream> GetAsStream(const std::string& fieldName) override;
  void SetAsStream(const std::string& fieldName, TStream* stream) override;
  std::string GetText(const std::string& fieldName) override;
  void SetText(const std::string& fieldName, const std::string& value) override;
  // Copies the row into object's writable published properties (nil: nothing, cursor unmoved).
  void FillObject(TObject* object) override;

 protected:
  // Made by TRowCache with common::NewObject<TDataRow>(link, recNo).
  TDataRow(std::shared_ptr<const TRowLink> link, std::int32_t recNo);

 private:
  // The data set; throws XQException once it is gone.
  IDataSet& Owner() const;
  // Owner() with the row's record made current.
  IDataSet& Current() const;

  std::shared_ptr<const TRowLink> Link_;
  std::int32_t RecNo_;
};

}  // namespace tamsora::data
