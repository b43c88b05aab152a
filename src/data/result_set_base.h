// TResultSetBase: the IDataSet operations that every in-memory result set performs the same
// way, written once over what the result set itself provides. A result set class Derived
// derives from TResultSetBase<Derived> (in place of TXQImplements<TXQInterfacedObject,
// IDataSet>) and gets:
//   - the cursor: GetRecNo, SetRecNo, Bof, Eof, First, Next, Prior, Last, kept in a
//     TRecordCursor (Cursor() for Derived's own filling and row access, MoveTo for a checked
//     move). The moves do nothing while IsEmpty() is True; GetCurrentRow is GetRow(RecNo - 1);
//   - the by-name accessors (GetFieldIndex, GetFieldValue, SetFieldValue, GetAs.../SetAs...,
//     GetText, SetText), each the same operation of RequireField(fieldName);
//   - no data packet: GetData Null, GetXMLData empty, SetData, SetXMLData and Refresh nothing.
// Derived must provide IsEmpty, GetRecordCount and GetRow (its IDataSet overrides) and
//   FieldT& RequireField(const std::string& fieldName)
// giving the field of the first column of the name (an IField implementation, held by the data
// set for its lifetime) or throwing XQException "Field \"<name>\" not found"; a private one
// needs `friend class data::TResultSetBase<Derived>;`. The base adds no interface and no
// virtual function of its own, so the object's IDataSet slots are those of IDataSet.
// Used by one thread at a time, like the result set; it takes no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/interfaced_object.h"
#include "data/record_cursor.h"
#include "tamsora/data_set.h"

namespace tamsora::data {

template <class Derived>
class TResultSetBase : public common::TXQImplements<common::TXQInterfacedObject, IDataSet> {
 public:
  TResultSetBase(const TResultSetBase&) = delete;
  TResultSetBase& operator=(const TResultSetBase&) = delete;

  std::int32_t GetRecNo() override { return Cursor_.RecNo(); }
  // Throws XQException "List index out of bounds (%d)" outside 1 to the record count.
  void SetRecNo(std::int32_t value) override { MoveTo(value); }
  // The row of the current record (GetRow(RecNo - 1), so it throws as GetRow without one).
  InterfacePtr<IDataRow> GetCurrentRow() override { return this->GetRow(Cursor_.RecNo() - 1); }
  bool Eof() override { return Cursor_.Eof(); }
  bool Bof() override { return Cursor_.Bof(); }
  void First() override {
    if (!Self().Derived::IsEmpty()) Cursor_.First();
  }
  void Next() override {
    if (!Self().Derived::IsEmpty()) Cursor_.Next(Self().Derived::GetRecordCount());
  }
  void Prior() override {
    if (!Self().Derived::IsEmpty()) Cursor_.Prior();
  }
  void Last() override {
    if (!Self().Derived::IsEmpty()) Cursor_.Last(Self().Derived::GetRecordCount());
  }

  // These throw what RequireField throws for a name without a column.
  std::int32_t GetFieldIndex(const std::string& fieldName) override {
    return Field(fieldName).GetFieldNo();
  }
  Variant GetFieldValue(const std::string& fieldName) override {
    return Field(fieldName).GetValue();
  }
  void SetFieldValue(const std::string& fieldName, const Variant& v) override {
    Field(fieldName).SetValue(v);
  }
  bool GetAsBoolean(const std::string& fieldName) override {
    return Field(fieldName).GetAsBoolean();
  }
  void SetAsBoolean(const std::string& fieldName, bool value) override {
    Field(fieldName).SetAsBoolean(value);
  }
  std::int32_t GetAsInteger(const std::string& fieldName) override {
    return Field(fieldName).GetAsInteger();
  }
  void SetAsInteger(const std::string& fieldName, std::int32_t value) override {
    Field(fieldName).SetAsInteger(value);
  }
  std::string GetAsString(const std::string& fieldName) override {
    return Field(fieldName).GetAsString();
  }
  void SetAsString(const std::string& fieldName, const std::string& value) override {
    Field(fieldName).SetAsString(value);
  }
  Currency GetAsCurrency(const std::string& fieldName) override {
    return Field(fieldName).GetAsCurrency();
  }
  void SetAsCurrency(const std::string& fieldName, Currency value) override {
    Field(fieldName).SetAsCurrency(value);
  }
  double GetAsFloat(const std::string& fieldName) override { return Field(fieldName).GetAsFloat(); }
  void SetAsFloat(const std::string& fieldName, double value) override {
    Field(fieldName).SetAsFloat(value);
  }
  TDateTime GetAsDateTime(const std::string& fieldName) override {
    return Field(fieldName).GetAsDateTime();
  }
  void SetAsDateTime(const std::string& fieldName, TDateTime value) override {
    Field(fieldName).SetAsDateTime(value);
  }
  std::unique_ptr<TStream> GetAsStream(const std::string& fieldName) override {
    return Field(fieldName).GetAsStream();
  }
  void SetAsStream(const std::string& fieldName, TStream* stream) override {
    Field(fieldName).SetAsStream(stream);
  }
  std::string GetText(const std::string& fieldName) override { return Field(fieldName).GetText(); }
  void SetText(const std::string& fieldName, const std::string& value) override {
    Field(fieldName).SetText(value);
  }

  // An in-memory result carries no data packet.
  Variant GetData() override { return Variant::Null(); }
  void SetData(const Variant& /*value*/) override {}
  std::string GetXMLData() override { return {}; }
  void SetXMLData(const std::string& /*value*/) override {}
  void Refresh() override {}

 protected:
  TResultSetBase() = default;
  ~TResultSetBase() override = default;

  TRecordCursor& Cursor() noexcept { return Cursor_; }
  [[nodiscard]] const TRecordCursor& Cursor() const noexcept { return Cursor_; }
  // Checks 1 <= recNo <= record count (throwing as SetRecNo) and makes it current.
  void MoveTo(std::int64_t recNo) { Cursor_.MoveTo(recNo, Self().Derived::GetRecordCount()); }

 private:
  // Derived's own IsEmpty and GetRecordCount are called as Self().Derived::..., without a
  // dispatch: the cursor moves run once per record of a walk.
  Derived& Self() noexcept { return static_cast<Derived&>(*this); }
  decltype(auto) Field(const std::string& fieldName) { return Self().RequireField(fieldName); }

  TRecordCursor Cursor_;
};

}  // namespace tamsora::data
