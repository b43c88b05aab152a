// TDataSetAdapter: an in-memory client dataset served through IDataSet, with its own field
// class (TDataField) and the data sets' row class (data::TDataRow). The adapter owns the client
// dataset and keeps no values of its own, only the caches of field objects (by name, 97 buckets,
// ASCII letter case ignored) and row objects (by 0-based index). Loading a packet empties both
// caches.
//
// Lifetime: field and row objects refer to the adapter without a reference, through shared
// links that the adapter cuts when it dies (the rows' is their data::TRowCache's); a field
// object also remembers which packet it was made for. A row used after its adapter died, or a field
// used after that or after a new packet was loaded, throws XQException instead of touching freed
// memory. Used by one thread at a time; it takes no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clientdata/client_data_set.h"
#include "common/hash_list.h"
#include "common/interfaced_object.h"
#include "data/row_cache.h"
#include "tamsora/change_apply.h"
#include "tamsora/data_set.h"

namespace tamsora::services {

class TDataSetAdapter;

// What field objects hold of their adapter: nil once the adapter is gone, and the
// number of the packet currently loaded.
struct TAdapterLink {
  TDataSetAdapter* Adapter = nullptr;
  std::uint64_t Generation = 0;
};

class TDataSetAdapter
    : public common::TXQImplements<common::TXQInterfacedObject, IDataSet, IChangeApply> {
  TAMSORA_CLASS(TDataSetAdapter, common::TXQInterfacedObject)

  // Releases the cached fields and rows and detaches every field and row object still held.
  ~TDataSetAdapter() override;
  TDataSetAdapter(const TDataSetAdapter&) = delete;
  TDataSetAdapter& operator=(const TDataSetAdapter&) = delete;

  clientdata::TClientDataSet& ClientDataSet() { return *ClientDataSet_; }

  // IDataSet. GetRow, GetCurrentRow, GetField and FieldByName throw XQException "Cannot perform
  // this operation on a closed dataset" until a packet is loaded; GetRow throws XQException
  // "Row index out of range" for an index outside the records. Every other error is the client
  // dataset's, unchanged.
  bool IsEmpty() override;
  std::int32_t GetRecordCount() override;
  std::int32_t GetRecNo() override;
  void SetRecNo(std::int32_t value) override;
  InterfacePtr<IDataRow> GetCurrentRow() override;
  InterfacePtr<IDataRow> GetRow(std::int32_t index) override;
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
  // The binary data packet as a byte array.
  Variant GetData() override;
  // value must be a byte array; XQException otherwise.
  void SetData(const Variant& value) override;
  std::string GetXMLData() override;
  void SetXMLData(const std::string& value) override;
  void Refresh() override;
  bool Eof() override;
  bool Bof() override;
  void First() override;
  void Next() override;
  void Prior() override;
  void Last() override;

  // Published: replaces the data with the fields and every record of source (any IDataSet, an
  // SQLite result for instance), so that it can be taken back as a data packet. Field types
  // come from source's TFieldType, values through its IField objects; source's cursor returns
  // to where it was. Throws XQException for a nil source; on any failure the adapter is
  // unchanged.
  void LoadFromDataSet(const InterfacePtr<IDataSet>& source);

  // IChangeApply: services::ApplyUpdates on the client dataset (change_apply.h); its errors
  // unchanged.
  TApplyReport ApplyUpdates(IDataProvider& provider, const std::string& table,
                            std::int32_t maxErrors, TConflictCheck check) override;

 protected:
  // An empty, closed client dataset: common::NewObject<TDataSetAdapter>() (also the virtual
  // constructor that the host registry uses).
  TDataSetAdapter();

 private:
  // Empties the caches and makes every field object handed out so far stale.
  void ForgetFieldsAndRows();
  void CheckOpen() const;
  clientdata::TField& PlatformField(const std::string& fieldName) const {
    return ClientDataSet_->FieldByName(fieldName);
  }

  std::unique_ptr<clientdata::TClientDataSet> ClientDataSet_;
  common::TSortableHashStringInterfaceList Fields_;
  data::TRowCache Rows_;
  std::shared_ptr<TAdapterLink> Link_;
};

// One field of the adapter's client dataset, reading and writing its current record.
class TDataField : public common::TXQImplements<common::TXQInterfacedObject, IField> {
  TAMSORA_CLASS(TDataField, common::TXQInterfacedObject)

  TDataField(const TDataField&) = delete;
  TDataField& operator=(const TDataField&) = delete;

  // IField: the client dataset field's name, 1-based number, attributes, null test, data size,
  // type (mapped to TFieldType), values, stream and text. Every slot throws XQException once
  // the adapter is gone or a new packet was loaded.
  std::string GetFieldName() override;
  std::int32_t GetFieldNo() override;
  bool GetReservedFlag() override;
  bool GetReadOnly() override;
  bool GetRequired() override;
  bool GetIsNull() override;
  std::int32_t GetDataSize() override;
  TFieldType GetDataType() override;
  Variant GetValue() override;
  void SetValue(const Variant& value) override;
  bool GetAsBoolean() override;
  void SetAsBoolean(bool value) override;
  std::int32_t GetAsInteger() override;
  void SetAsInteger(std::int32_t value) override;
  std::string GetAsString() override;
  void SetAsString(const std::string& value) override;
  Currency GetAsCurrency() override;
  void SetAsCurrency(Currency value) override;
  double GetAsFloat() override;
  void SetAsFloat(double value) override;
  TDateTime GetAsDateTime() override;
  void SetAsDateTime(TDateTime value) override;
  std::unique_ptr<TStream> GetAsStream() override;
  void SetAsStream(TStream* stream) override;
  std::string GetText() override;
  void SetText(const std::string& value) override;

 protected:
  // Created by the adapter with common::NewObject<TDataField>(...).
  TDataField(clientdata::TField* platformField, std::shared_ptr<TAdapterLink> link);

 private:
  clientdata::TField& Platform() const;

  clientdata::TField* PlatformField_;
  bool ReservedFlag_ = false;
  std::shared_ptr<TAdapterLink> Link_;
  std::uint64_t Generation_;
  std::string FieldName_;  // for the message once the field is stale
};

// The TFieldType reported for a client dataset field type (the adapter's 38-entry table).
[[nodiscard]] TFieldType MapFieldType(clientdata::TFieldType type);

}  // namespace tamsora::services
