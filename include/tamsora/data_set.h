// The data set contract: the module's field types and the field, row and data set interfaces
// that every query result and client dataset implements. Slots are the vtable positions; the own
// methods of each interface start at slot 7. A data set and its fields and rows are used by one
// thread at a time.
//
// Two kinds of implementation stand behind these interfaces, and where they differ each slot
// says so: a provider's result (the SQLite and the server-database providers' query results,
// filled once, values in memory) and the adapter (the data set of GetNewDataSet and of the
// class registered as "IDataSet", whose values live in an in-memory client dataset). Every
// error is an XQException (code 0) unless a slot names another.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tamsora/interface.h"
#include "tamsora/stream.h"
#include "tamsora/type_info.h"
#include "tamsora/types.h"
#include "tamsora/variant.h"

namespace tamsora {

// Byte-sized; the stored names (with their odd spellings) are those of the type descriptor.
enum class TFieldType : std::uint8_t {
  ftBit = 0,
  ftSmallInt = 1,
  ftInteger = 2,
  ftLargeInt = 3,
  ftDataTime = 4,
  ftTimestamp = 5,
  ftFloat = 6,
  ftMoney = 7,
  ftSmallMoney = 8,
  ftNumeric = 9,
  ftString = 10,
  ftFixedChar = 11,
  ftGuid = 12,
  ftUniString = 13,
  ftText = 14,
  ftWideText = 15,
  ftBinary = 16,
  ftfixedVarBinary = 17,
  ftVarBinary = 18,
};

// The type descriptor of TFieldType: a configuration value "ftDataTime" selects ordinal 4.
TAMSORA_ENUM(TFieldType, "ftBit", "ftSmallInt", "ftInteger", "ftLargeInt", "ftDataTime",
             "ftTimestamp", "ftFloat", "ftMoney", "ftSmallMoney", "ftNumeric", "ftString",
             "ftFixedChar", "ftGuid", "ftUniString", "ftText", "ftWideText", "ftBinary",
             "ftfixedVarBinary", "ftVarBinary")

// One column of the data set's current record, with the column's description. Field objects
// are made once per column and cached by the data set; they hold no reference to it.
//   - GetFieldNo: a provider's result counts from 0 (the position in the result), the adapter
//     from 1 (as its client dataset numbers fields).
//   - GetReservedFlag is always False. GetReadOnly, GetRequired: False on a provider's result;
//     the client dataset field's attributes on the adapter. GetIsNull: always False on a SQLite
//     result, the value's null test on a server result and on the adapter.
//   - The value slots (15 to 32) read and write the current record. On a provider's result
//     without records they raise the list index error; a text that does not parse never raises
//     (the conversion's default is read), but SetValue of a variant that does not convert to the
//     column's type raises the variant conversion error and keeps the old value. A server
//     result's NULL reads as Null, 0, False, "" or an empty stream. On the adapter they raise
//     what the client dataset raises (a value that does not convert, a read-only field).
//   - GetAsStream returns a new stream that the caller owns, positioned at its end on the
//     adapter; SetAsStream reads the stream and keeps no reference to it (on the adapter, from
//     the stream's current position for a field that is not a plain blob; stream not nil).
//   - GetText and SetText are GetAsString and SetAsString.
struct IField : IXQInterface {
  static constexpr TGUID IID = iid::IField;
  virtual std::string GetFieldName() = 0;  // 7
  virtual std::int32_t GetFieldNo() = 0;   // 8
  virtual bool GetReservedFlag() = 0;      // 9
  virtual bool GetReadOnly() = 0;          // 10
  virtual bool GetRequired() = 0;          // 11
  // True while the current record's value is an SQL NULL (the SQLite result set: until a write
  // of any value); a NULL still reads as 0, 0.0, '' or an empty stream.
  virtual bool GetIsNull() = 0;                            // 12
  virtual std::int32_t GetDataSize() = 0;                  // 13
  virtual TFieldType GetDataType() = 0;                    // 14
  virtual Variant GetValue() = 0;                          // 15
  virtual void SetValue(const Variant& value) = 0;         // 16
  virtual bool GetAsBoolean() = 0;                         // 17
  virtual void SetAsBoolean(bool value) = 0;               // 18
  virtual std::int32_t GetAsInteger() = 0;                 // 19
  virtual void SetAsInteger(std::int32_t value) = 0;       // 20
  virtual std::string GetAsString() = 0;                   // 21
  virtual void SetAsString(const std::string& value) = 0;  // 22
  virtual Currency GetAsCurrency() = 0;                    // 23
  virtual void SetAsCurrency(Currency value) = 0;          // 24
  virtual double GetAsFloat() = 0;                         // 25
  virtual void SetAsFloat(double value) = 0;               // 26
  virtual TDateTime GetAsDateTime() = 0;                   // 27
  virtual void SetAsDateTime(TDateTime value) = 0;         // 28
  // A new memory stream holding the value's bytes, positioned at its end; the caller owns it.
  virtual std::unique_ptr<TStream> GetAsStream() = 0;  // 29
  // Replaces the value with the stream's whole content (nil allowed); keeps no reference.
  virtual void SetAsStream(TStream* stream) = 0;       // 30
  virtual std::string GetText() = 0;                   // 31
  virtual void SetText(const std::string& value) = 0;  // 32

 protected:
  ~IField() = default;
};

// One record of a data set. Slots 9 to 29 move the data set's cursor to this record first
// (SetRecNo with the row's record number) and then do the IDataSet slot five higher, raising
// what it raises (FieldByName of an unknown name: nil on a provider's result, the client
// dataset's field-not-found error on the adapter). GetRecNo and GetFieldCount do not move the
// cursor. A row holds no reference to its data set: on a provider's result a row used after its
// data set is gone raises "Row <n> is used after its data set was destroyed".
struct IDataRow : IXQInterface {
  static constexpr TGUID IID = iid::IDataRow;
  virtual std::int32_t GetRecNo() = 0;                                                   // 7
  virtual std::int32_t GetFieldCount() = 0;                                              // 8
  virtual InterfacePtr<IField> GetField(std::int32_t index) = 0;                         // 9
  virtual InterfacePtr<IField> FieldByName(const std::string& fieldName) = 0;            // 10
  virtual std::int32_t GetFieldIndex(const std::string& fieldName) = 0;                  // 11
  virtual Variant GetFieldValue(const std::string& fieldName) = 0;                       // 12
  virtual void SetFieldValue(const std::string& fieldName, const Variant& v) = 0;        // 13
  virtual bool GetAsBoolean(const std::string& fieldName) = 0;                           // 14
  virtual void SetAsBoolean(const std::string& fieldName, bool value) = 0;               // 15
  virtual std::int32_t GetAsInteger(const std::string& fieldName) = 0;                   // 16
  virtual void SetAsInteger(const std::string& fieldName, std::int32_t value) = 0;       // 17
  virtual std::string GetAsString(const std::string& fieldName) = 0;                     // 18
  virtual void SetAsString(const std::string& fieldName, const std::string& value) = 0;  // 19
  virtual Currency GetAsCurrency(const std::string& fieldName) = 0;                      // 20
  virtual void SetAsCurrency(const std::string& fieldName, Currency value) = 0;          // 21
  virtual double GetAsFloat(const std::string& fieldName) = 0;                           // 22
  virtual void SetAsFloat(const std::string& fieldName, double value) = 0;               // 23
  virtual TDateTime GetAsDateTime(const std::string& fieldName) = 0;                     // 24
  virtual void SetAsDateTime(const std::string& fieldName, TDateTime value) = 0;         // 25
  virtual std::unique_ptr<TStream> GetAsStream(const std::string& fieldName) = 0;        // 26
  virtual void SetAsStream(const std::string& fieldName, TStream* stream) = 0;           // 27
  virtual std::string GetText(const std::string& fieldName) = 0;                         // 28
  virtual void SetText(const std::string& fieldName, const std::string& value) = 0;      // 29
  // Copies the row's values into the published properties of object (nil: nothing happens).
  virtual void FillObject(TObject* object) = 0;  // 30

 protected:
  ~IDataRow() = default;
};

// A whole result with a current record (record numbers 1-based, positions 0-based).
//   - SetRecNo, GetRow, GetCurrentRow outside 1 to the record count: a provider's result raises
//     "List index out of bounds (<n>)" with the record number (GetCurrentRow on an empty data
//     set: 0) and keeps the record number. The adapter hands the number to its client dataset
//     first (which may refuse it with its own error), then GetRow and GetCurrentRow raise "Row
//     index out of range".
//   - GetRow, GetCurrentRow, GetField, FieldByName on the adapter before a packet was loaded:
//     "Cannot perform this operation on a closed dataset". No other slot makes that test.
//   - GetField with a bad position: the list index error of the result's field list; on the
//     adapter, the client dataset's error.
//   - FieldByName (ASCII letter case ignored) of a name that has no column: nil on a provider's
//     result; the client dataset's field-not-found error on the adapter.
//   - The by-name slots (16 to 34) of a name that has no column raise and touch no other column:
//     "Field "<name>" not found" on a provider's result, the client dataset's field-not-found
//     error on the adapter. Otherwise they raise what the IField slot two lower raises.
//   - GetData, GetXMLData: a provider's result has no packet (Null, ""); SetData, SetXMLData and
//     Refresh do nothing there. On the adapter they raise the client dataset's packet errors
//     (a malformed or hostile packet) and loading a packet empties the field and row caches.
//   - The cursor moves (First, Next, Prior, Last) never raise; on an empty data set they change
//     nothing (Bof and Eof both True).
struct IDataSet : IXQInterface {
  static constexpr TGUID IID = iid::IDataSet;
  virtual bool IsEmpty() = 0;                                                            // 7
  virtual std::int32_t GetRecordCount() = 0;                                             // 8
  virtual std::int32_t GetRecNo() = 0;                                                   // 9
  virtual void SetRecNo(std::int32_t value) = 0;                                         // 10
  virtual InterfacePtr<IDataRow> GetCurrentRow() = 0;                                    // 11
  virtual InterfacePtr<IDataRow> GetRow(std::int32_t index) = 0;                         // 12
  virtual std::int32_t GetFieldCount() = 0;                                              // 13
  virtual InterfacePtr<IField> GetField(std::int32_t index) = 0;                         // 14
  virtual InterfacePtr<IField> FieldByName(const std::string& fieldName) = 0;            // 15
  virtual std::int32_t GetFieldIndex(const std::string& fieldName) = 0;                  // 16
  virtual Variant GetFieldValue(const std::string& fieldName) = 0;                       // 17
  virtual void SetFieldValue(const std::string& fieldName, const Variant& v) = 0;        // 18
  virtual bool GetAsBoolean(const std::string& fieldName) = 0;                           // 19
  virtual void SetAsBoolean(const std::string& fieldName, bool value) = 0;               // 20
  virtual std::int32_t GetAsInteger(const std::string& fieldName) = 0;                   // 21
  virtual void SetAsInteger(const std::string& fieldName, std::int32_t value) = 0;       // 22
  virtual std::string GetAsString(const std::string& fieldName) = 0;                     // 23
  virtual void SetAsString(const std::string& fieldName, const std::string& value) = 0;  // 24
  virtual Currency GetAsCurrency(const std::string& fieldName) = 0;                      // 25
  virtual void SetAsCurrency(const std::string& fieldName, Currency value) = 0;          // 26
  virtual double GetAsFloat(const std::string& fieldName) = 0;                           // 27
  virtual void SetAsFloat(const std::string& fieldName, double value) = 0;               // 28
  virtual TDateTime GetAsDateTime(const std::string& fieldName) = 0;                     // 29
  virtual void SetAsDateTime(const std::string& fieldName, TDateTime value) = 0;         // 30
  virtual std::unique_ptr<TStream> GetAsStream(const std::string& fieldName) = 0;        // 31
  virtual void SetAsStream(const std::string& fieldName, TStream* stream) = 0;           // 32
  virtual std::string GetText(const std::string& fieldName) = 0;                         // 33
  virtual void SetText(const std::string& fieldName, const std::string& value) = 0;      // 34
  virtual Variant GetData() = 0;                                                         // 35
  virtual void SetData(const Variant& value) = 0;                                        // 36
  virtual std::string GetXMLData() = 0;                                                  // 37
  virtual void SetXMLData(const std::string& value) = 0;                                 // 38
  virtual void Refresh() = 0;                                                            // 39
  virtual bool Eof() = 0;                                                                // 40
  virtual bool Bof() = 0;                                                                // 41
  virtual void First() = 0;                                                              // 42
  virtual void Next() = 0;                                                               // 43
  virtual void Prior() = 0;                                                              // 44
  virtual void Last() = 0;                                                               // 45

 protected:
  ~IDataSet() = default;
};

}  // namespace tamsora
