/*
 * Serves an in-memory client dataset through the IDataSet and IField interfaces, translating
 * between the client dataset's field types and TFieldType in both directions. Values read or
 * written by field name go straight to the client dataset's current record, while GetField,
 * FieldByName and GetRow hand out cached objects. Field objects keep a raw pointer into the client
 * dataset, so they check a shared link (adapter alive, same generation) before using it. New data
 * arrives as a binary packet, as XML or as a copy of another data set. On these three paths the
 * input is read completely first, then the caches are emptied, then the data is replaced; that
 * order has to stay.
 */
#include "services/data_set_adapter.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "clientdata/binary_packet.h"
#include "clientdata/blob_field.h"
#include "clientdata/xml_packet.h"
#include "runtime/ascii_case.h"
#include "services/change_apply.h"
#include "tamsora/class_builder.h"
#include "tamsora/exceptions.h"

namespace tamsora::services {

TAMSORA_REGISTER_CLASS(TDataSetAdapter, "Tamsora_DataPersistence_DataSetAdapter", [](auto& c) {
  c.Method("LoadFromDataSet", &TDataSetAdapter::LoadFromDataSet, {"DataSet"});
})
TAMSORA_REGISTER_CLASS(TDataField, "Tamsora_DataPersistence_DataSetAdapter")

namespace {

using CT = clientdata::TFieldType;

// Indexed by the ordinal of clientdata::TFieldType, so the entries must stay in that enum's order;
// a type added there needs its entry at the same place. The mapping loses detail: ftDate becomes
// ftDataTime, which ClientTypeOf turns into ftDateTime, and ftWord comes back as ftSmallint.
constexpr std::array<TFieldType, clientdata::kFieldTypeCount> kTypeMap = {
    TFieldType::ftBinary,     // ftUnknown
    TFieldType::ftString,     // ftString
    TFieldType::ftSmallInt,   // ftSmallint
    TFieldType::ftInteger,    // ftInteger
    TFieldType::ftSmallInt,   // ftWord
    TFieldType::ftBit,        // ftBoolean
    TFieldType::ftFloat,      // ftFloat
    TFieldType::ftMoney,      // ftCurrency
    TFieldType::ftFloat,      // ftBCD
    TFieldType::ftDataTime,   // ftDate
    TFieldType::ftDataTime,   // ftTime
    TFieldType::ftDataTime,   // ftDateTime
    TFieldType::ftBinary,     // ftBytes
    TFieldType::ftVarBinary,  // ftVarBytes
    TFieldType::ftInteger,    // ftAutoInc
    TFieldType::ftBinary,     // ftBlob
    TFieldType::ftText,       // ftMemo
    TFieldType::ftBinary,     // ftGraphic
    TFieldType::ftText,       // ftFmtMemo
    TFieldType::ftBinary,     // ftParadoxOle
    TFieldType::ftBinary,     // ftDBaseOle
    TFieldType::ftBinary,     // ftTypedBinary
    TFieldType::ftBinary,     // ftCursor
    TFieldType::ftFixedChar,  // ftFixedChar
    TFieldType::ftWideText,   // ftWideString
    TFieldType::ftLargeInt,   // ftLargeint
    TFieldType::ftBinary,     // ftADT
    TFieldType::ftBinary,     // ftArray
    TFieldType::ftBinary,     // ftReference
    TFieldType::ftString,     // ftDataSet
    TFieldType::ftBinary,     // ftOraBlob
    TFieldType::ftBinary,     // ftOraClob
    TFieldType::ftBinary,     // ftVariant
    TFieldType::ftInteger,    // ftInterface
    TFieldType::ftInteger,    // ftIDispatch
    TFieldType::ftGuid,       // ftGuid
    TFieldType::ftTimestamp,  // ftTimeStamp
    TFieldType::ftFloat,      // ftFMTBcd
};

// Compares the exact class, not the inheritance: a field of a class derived from TBlobField is not
// plain and goes through its string value in StreamOf and LoadStream.
bool IsPlainBlob(const clientdata::TField& field) {
  return &field.ClassInfo() == &clientdata::TBlobField::StaticClassInfo();
}

// The stream of a field's value: a plain blob saves its content, every other field gives the
// bytes of its string value. Positioned at the end.
std::unique_ptr<TStream> StreamOf(const clientdata::TField& field) {
  // The stream has its own memory, so writing to it does not change the field; a changed value has
  // to go back through SetAsStream.
  auto stream = std::make_unique<TMemoryStream>();
  if (IsPlainBlob(field)) {
    static_cast<const clientdata::TBlobField&>(field).SaveToStream(*stream);
  } else {
    const std::string text = field.GetAsString();
    stream->Write(text.data(), text.size());
  }
  return stream;
}

// A plain blob loads the stream's whole content; every other field takes as many bytes as the
// stream holds, read from its current position, as its string value.
void LoadStream(clientdata::TField& field, TStream* stream) {
  // Checked before the field is touched, so a nil stream leaves the value as it was.
  if (stream == nullptr) throw XQException("SetAsStream needs a stream");
  if (IsPlainBlob(field)) {
    static_cast<clientdata::TBlobField&>(field).LoadFromStream(*stream);
    return;
  }
  // The buffer is sized for the whole stream, but Read starts at the current position and may
  // deliver less. For a 10-byte stream standing at position 4, Read returns 6 and the resize cuts
  // the text to 6; without it the value would end in four zero bytes.
  std::string text(static_cast<std::size_t>(stream->Size()), '\0');
  const std::size_t read = stream->Read(text.data(), text.size());
  text.resize(read);
  field.SetAsString(text);
}

// The client dataset type for a column of another data set.
clientdata::TFieldType ClientTypeOf(TFieldType type) {
  // Not the inverse of kTypeMap: several source types share one client type, such as ftFloat and
  // ftNumeric. The switch has no default, so a compiler can warn about an enumerator without a
  // case; a value outside the enum falls through to ftBlob below.
  switch (type) {
    case TFieldType::ftBit:
      return CT::ftBoolean;
    case TFieldType::ftSmallInt:
      return CT::ftSmallint;
    case TFieldType::ftInteger:
      return CT::ftInteger;
    case TFieldType::ftLargeInt:
      return CT::ftLargeint;
    case TFieldType::ftDataTime:
      return CT::ftDateTime;
    case TFieldType::ftTimestamp:
      return CT::ftTimeStamp;
    case TFieldType::ftFloat:
    case TFieldType::ftNumeric:
      return CT::ftFloat;
    case TFieldType::ftMoney:
    case TFieldType::ftSmallMoney:
      return CT::ftCurrency;
    case TFieldType::ftString:
      return CT::ftString;
    case TFieldType::ftFixedChar:
      return CT::ftFixedChar;
    case TFieldType::ftGuid:
      return CT::ftGuid;
    case TFieldType::ftUniString:
    case TFieldType::ftWideText:
      return CT::ftWideString;
    case TFieldType::ftText:
      return CT::ftMemo;
    case TFieldType::ftBinary:
    case TFieldType::ftfixedVarBinary:
    case TFieldType::ftVarBinary:
      return CT::ftBlob;
  }
  return CT::ftBlob;
}

}  // namespace

// An ordinal past the end of the table, 38 or more, is reported as ftBinary instead of reading
// beyond the array.
TFieldType MapFieldType(clientdata::TFieldType type) {
  const auto index = static_cast<std::size_t>(type);
  return index < kTypeMap.size() ? kTypeMap[index] : TFieldType::ftBinary;
}

// ---- TDataSetAdapter ----

TDataSetAdapter::TDataSetAdapter()
    : ClientDataSet_(std::make_unique<clientdata::TClientDataSet>()),
      Fields_(97),
      Rows_(static_cast<IDataSet*>(this)),
      Link_(std::make_shared<TAdapterLink>()) {
  // Makes "Id" and "ID" find the same cached field object, whichever spelling was asked for first.
  Fields_.SetCaseSensitive(false);
  Link_->Adapter = this;
}

TDataSetAdapter::~TDataSetAdapter() {
  // The link is cut first, so field objects held by callers throw from here on instead of
  // following their pointer. The client dataset goes last because the cached fields point into it.
  Link_->Adapter = nullptr;
  Fields_.Clear();
  Rows_.Clear();
  ClientDataSet_.reset();
}

// Must run before the client dataset's fields are replaced. Emptying the cache does not reach
// field objects that callers still hold; raising Generation does, because it no longer equals the
// number they stored.
void TDataSetAdapter::ForgetFieldsAndRows() {
  ++Link_->Generation;
  Fields_.Clear();
  Rows_.Clear();
}

void TDataSetAdapter::CheckOpen() const {
  if (!ClientDataSet_->Active()) {
    throw XQException("Cannot perform this operation on a closed dataset");
  }
}

bool TDataSetAdapter::IsEmpty() { return ClientDataSet_->IsEmpty(); }
std::int32_t TDataSetAdapter::GetRecordCount() {
  return ClientDataSet_->IsEmpty() ? 0 : ClientDataSet_->RecordCount();
}
std::int32_t TDataSetAdapter::GetRecNo() { return ClientDataSet_->RecNo(); }
void TDataSetAdapter::SetRecNo(std::int32_t value) { ClientDataSet_->SetRecNo(value); }

// Record numbers start at 1 and row indexes at 0: record 1 is row 0. A record number of 0 gives
// index -1, which GetRow refuses.
InterfacePtr<IDataRow> TDataSetAdapter::GetCurrentRow() { return GetRow(GetRecNo() - 1); }

InterfacePtr<IDataRow> TDataSetAdapter::GetRow(std::int32_t index) {
  CheckOpen();
  // Fetching a row also moves the cursor, so field reads that follow see that record: index 4
  // selects record 5. The move comes before the range check, so an error SetRecNo raises for a bad
  // index reaches the caller first. The test against INT32_MAX keeps index + 1 from overflowing.
  if (index < INT32_MAX) ClientDataSet_->SetRecNo(index + 1);  // no record has a larger number
  if (index < 0 || index >= GetRecordCount()) throw XQException("Row index out of range");
  return Rows_.Row(index);
}

std::int32_t TDataSetAdapter::GetFieldCount() { return ClientDataSet_->FieldCount(); }

InterfacePtr<IField> TDataSetAdapter::GetField(std::int32_t index) {
  CheckOpen();
  // Resolved before the cache is asked, because the cache is keyed by name: a field fetched by
  // index and by name is then the same object. A bad index fails here with the client dataset's
  // own error.
  clientdata::TField& platform = ClientDataSet_->Field(index);
  if (InterfacePtr<IInterface> found = Fields_.FindInterface(platform.FieldName())) {
    // The downcast holds because GetField and FieldByName put nothing but IField objects into this
    // list.
    return InterfacePtr<IField>(static_cast<IField*>(found.Get()));
  }
  InterfacePtr<IField> field(common::NewObject<TDataField>(&platform, Link_));
  Fields_.AddInterface(platform.FieldName(), field.Get());
  return field;
}

InterfacePtr<IField> TDataSetAdapter::FieldByName(const std::string& fieldName) {
  CheckOpen();
  // A hit skips the client dataset's lookup. That is valid because the cache is emptied whenever
  // the data is replaced, so an entry belongs to the fields now loaded.
  if (InterfacePtr<IInterface> found = Fields_.FindInterface(fieldName)) {
    return InterfacePtr<IField>(static_cast<IField*>(found.Get()));
  }
  clientdata::TField& platform = ClientDataSet_->FieldByName(fieldName);
  InterfacePtr<IField> field(common::NewObject<TDataField>(&platform, Link_));
  // Reached only when the client dataset knows the name; an unknown name raises in the lookup
  // above and is not cached.
  Fields_.AddInterface(fieldName, field.Get());
  return field;
}

// This and the by-name accessors below look the field up in the client dataset on each call,
// without creating a TDataField. They do not call CheckOpen, so on a closed dataset the outcome is
// the client dataset's own.
std::int32_t TDataSetAdapter::GetFieldIndex(const std::string& fieldName) {
  return PlatformField(fieldName).Index();
}
Variant TDataSetAdapter::GetFieldValue(const std::string& fieldName) {
  return PlatformField(fieldName).GetAsVariant();
}
void TDataSetAdapter::SetFieldValue(const std::string& fieldName, const Variant& v) {
  PlatformField(fieldName).SetAsVariant(v);
}
bool TDataSetAdapter::GetAsBoolean(const std::string& fieldName) {
  return PlatformField(fieldName).GetAsBoolean();
}
void TDataSetAdapter::SetAsBoolean(const std::string& fieldName, bool value) {
  PlatformField(fieldName).SetAsBoolean(value);
}
std::int32_t TDataSetAdapter::GetAsInteger(const std::string& fieldName) {
  return PlatformField(fieldName).GetAsInteger();
}
void TDataSetAdapter::SetAsInteger(const std::string& fieldName, std::int32_t value) {
  PlatformField(fieldName).SetAsInteger(value);
}
std::string TDataSetAdapter::GetAsString(const std::string& fieldName) {
  return PlatformField(fieldName).GetAsString();
}
void TDataSetAdapter::SetAsString(const std::string& fieldName, const std::string& value) {
  PlatformField(fieldName).SetAsString(value);
}
Currency TDataSetAdapter::GetAsCurrency(const std::string& fieldName) {
  return PlatformField(fieldName).GetAsCurrency();
}
void TDataSetAdapter::SetAsCurrency(const std::string& fieldName, Currency value) {
  PlatformField(fieldName).SetAsCurrency(value);
}
double TDataSetAdapter::GetAsFloat(const std::string& fieldName) {
  return PlatformField(fieldName).GetAsFloat();
}
void TDataSetAdapter::SetAsFloat(const std::string& fieldName, double value) {
  PlatformField(fieldName).SetAsFloat(value);
}
TDateTime TDataSetAdapter::GetAsDateTime(const std::string& fieldName) {
  return PlatformField(fieldName).GetAsDateTime();
}
void TDataSetAdapter::SetAsDateTime(const std::string& fieldName, TDateTime value) {
  PlatformField(fieldName).SetAsDateTime(value);
}
std::unique_ptr<TStream> TDataSetAdapter::GetAsStream(const std::string& fieldName) {
  return StreamOf(PlatformField(fieldName));
}
void TDataSetAdapter::SetAsStream(const std::string& fieldName, TStream* stream) {
  LoadStream(PlatformField(fieldName), stream);
}
std::string TDataSetAdapter::GetText(const std::string& fieldName) {
  return GetAsString(fieldName);
}
void TDataSetAdapter::SetText(const std::string& fieldName, const std::string& value) {
  SetAsString(fieldName, value);
}

Variant TDataSetAdapter::GetData() { return Variant::ByteArray(ClientDataSet_->GetData()); }

void TDataSetAdapter::SetData(const Variant& value) {
  if (value.VarType() != TVarType::ByteArray) {
    throw XQException("A binary data packet is a byte array, not a value of type " +
                      Variant::TypeName(value.VarType()));
  }
  const std::vector<std::uint8_t>& bytes = value.AsBytes();
  // Parsed before anything is given up: a malformed packet raises here, and the loaded data, the
  // caches and the field objects held by callers stay valid.
  clientdata::TDataPacket packet = clientdata::ReadBinaryPacket(bytes);
  // Replaces the reader's setting with the one the client dataset already has, so loading a binary
  // packet does not switch it. SetXMLData leaves the setting as its reader made it.
  packet.Utf8 = ClientDataSet_->Utf8Form();
  ForgetFieldsAndRows();
  ClientDataSet_->LoadPacket(std::move(packet));
}

std::string TDataSetAdapter::GetXMLData() { return ClientDataSet_->GetXMLData(); }

void TDataSetAdapter::SetXMLData(const std::string& value) {
  clientdata::TDataPacket packet = clientdata::ReadXmlPacket(value);
  // Same order as in SetData: after a successful parse, but before LoadPacket touches the fields
  // that field objects point to.
  ForgetFieldsAndRows();
  ClientDataSet_->LoadPacket(std::move(packet));
}

TApplyReport TDataSetAdapter::ApplyUpdates(IDataProvider& provider, const std::string& table,
                                           std::int32_t maxErrors, TConflictCheck check) {
  // The qualification is needed: inside the class the plain name finds this method, which hides
  // the free function.
  return services::ApplyUpdates(*ClientDataSet_, provider, table, maxErrors, check);
}

// Refresh and the cursor moves below leave Generation alone, so field objects stay usable and read
// whichever record is current.
void TDataSetAdapter::Refresh() { ClientDataSet_->Refresh(); }
bool TDataSetAdapter::Eof() { return ClientDataSet_->Eof(); }
bool TDataSetAdapter::Bof() { return ClientDataSet_->Bof(); }
void TDataSetAdapter::First() { ClientDataSet_->First(); }
void TDataSetAdapter::Next() { ClientDataSet_->Next(); }
void TDataSetAdapter::Prior() { ClientDataSet_->Prior(); }
void TDataSetAdapter::Last() { ClientDataSet_->Last(); }

void TDataSetAdapter::LoadFromDataSet(const InterfacePtr<IDataSet>& source) {
  if (!source) throw XQException("LoadFromDataSet needs a data set");
  // Filled aside and swapped in at the end, so an exception anywhere before the swap leaves this
  // adapter's data and field objects as they were.
  auto loaded = std::make_unique<clientdata::TClientDataSet>();
  const std::int32_t fieldCount = source->GetFieldCount();
  std::vector<clientdata::TFieldType> types;
  for (std::int32_t i = 0; i < fieldCount; ++i) {
    InterfacePtr<IField> field = source->GetField(i);
    std::string name = field->GetFieldName();
    // Named by position, counted from 1: an unnamed third column becomes "Column3".
    if (name.empty()) name = "Column" + std::to_string(i + 1);
    // The client dataset needs distinct names: repeats get a number.
    const auto taken = [&](const std::string& candidate) {
      // Treated as taken from the start, so a source column of that name becomes "RowState_1".
      if (runtime::SameTextAscii(candidate, "RowState")) return true;
      for (const clientdata::TFieldDef& def : loaded->FieldDefs()) {
        if (runtime::SameTextAscii(def.Name, candidate)) return true;
      }
      return false;
    };
    const std::string base = name;
    // Each try starts again from base, so suffixes do not pile up: three columns named "Total"
    // become "Total", "Total_1" and "Total_2". A later column really named "Total_1" then becomes
    // "Total_1_1".
    for (int suffix = 1; taken(name); ++suffix) name = base + "_" + std::to_string(suffix);
    const clientdata::TFieldType type = ClientTypeOf(field->GetDataType());
    std::int32_t size = 0;
    if (type == CT::ftString || type == CT::ftFixedChar || type == CT::ftWideString) {
      // Keeps the declared size within 1 to 32767: a source that reports 0 or -1 gets 1, and 50000
      // becomes 32767. Types outside these branches keep size 0.
      size = std::clamp(field->GetDataSize(), 1, 32767);
    } else if (type == CT::ftGuid) {
      size = 38;
    }
    loaded->AddFieldDef(std::move(name), type, size);
    // Stays in step with the field definitions, so index i means the same column in source, types
    // and loaded in the copy below.
    types.push_back(type);
  }
  if (fieldCount == 0) throw XQException("LoadFromDataSet: the data set has no fields");
  loaded->CreateDataSet();
  // Taken before First moves the cursor and restored after the last record. For an empty source
  // neither happens: the result has the fields but no records, and the cursor is not touched.
  const std::int32_t recNo = source->GetRecNo();
  if (!source->IsEmpty()) {
    for (source->First(); !source->Eof(); source->Next()) {
      loaded->Append();
      for (std::int32_t i = 0; i < fieldCount; ++i) {
        InterfacePtr<IField> field = source->GetField(i);
        // A null is not written, so the field keeps what Append gave it; reading it through a
        // typed getter could turn the null into a value such as 0 or an empty string.
        if (field->GetIsNull()) continue;
        clientdata::TField& target = loaded->Field(i);
        const CT type = types[static_cast<std::size_t>(i)];
        // Chosen by the type created in loaded, not by the source's: blobs travel as bytes with no
        // text conversion, text and GUIDs as strings, and the rest as variants so that numbers and
        // dates keep their type.
        if (type == CT::ftBlob) {
          const std::vector<std::uint8_t> bytes = field->GetAsStream()->ReadAll();
          target.SetAsVariant(Variant::ByteArray(bytes));
        } else if (type == CT::ftString || type == CT::ftFixedChar || type == CT::ftMemo ||
                   type == CT::ftGuid) {
          target.SetAsString(field->GetAsString());
        } else {
          target.SetAsVariant(field->GetValue());
        }
      }
      loaded->Post();
    }
    source->SetRecNo(recNo);
  }
  // Appending leaves the cursor at the end; callers start reading at the first record.
  loaded->First();
  // Nothing from source is read after this point. The assignment destroys the old client dataset
  // and its fields, so the objects pointing at them must be stale by then.
  ForgetFieldsAndRows();
  ClientDataSet_ = std::move(loaded);
}

// ---- TDataField ----

TDataField::TDataField(clientdata::TField* platformField, std::shared_ptr<TAdapterLink> link)
    : PlatformField_(platformField),
      Link_(std::move(link)),
      Generation_(Link_->Generation),
      FieldName_(platformField->FieldName()) {}

// The gate for the methods below. Link_ is shared and outlives the adapter, so both tests are
// possible when PlatformField_ already dangles; the pointer is followed only after they pass. A
// field made at Generation 3 throws once SetData has raised it to 4, even if the new packet has a
// field of the same name.
clientdata::TField& TDataField::Platform() const {
  if (Link_->Adapter == nullptr) {
    throw XQException("Field \"" + FieldName_ + "\" is used after its data set was destroyed");
  }
  if (Link_->Generation != Generation_) {
    throw XQException("Field \"" + FieldName_ + "\" is used after a new data packet was loaded");
  }
  return *PlatformField_;
}

std::string TDataField::GetFieldName() { return Platform().FieldName(); }
std::int32_t TDataField::GetFieldNo() { return Platform().FieldNo(); }
bool TDataField::GetReservedFlag() {
  // Called just for its checks: the flag is stored in this object, and without the call a stale
  // field would answer here while the other methods throw.
  Platform();
  return ReservedFlag_;
}
bool TDataField::GetReadOnly() { return Platform().ReadOnly(); }
bool TDataField::GetRequired() { return Platform().Required(); }
bool TDataField::GetIsNull() { return Platform().IsNull(); }
std::int32_t TDataField::GetDataSize() { return Platform().DataSize(); }
// Gives the mapped type, which can be coarser than the stored one: an ftBCD field reports ftFloat.
TFieldType TDataField::GetDataType() { return MapFieldType(Platform().DataType()); }
Variant TDataField::GetValue() { return Platform().GetAsVariant(); }
void TDataField::SetValue(const Variant& value) { Platform().SetAsVariant(value); }
bool TDataField::GetAsBoolean() { return Platform().GetAsBoolean(); }
void TDataField::SetAsBoolean(bool value) { Platform().SetAsBoolean(value); }
std::int32_t TDataField::GetAsInteger() { return Platform().GetAsInteger(); }
void TDataField::SetAsInteger(std::int32_t value) { Platform().SetAsInteger(value); }
std::string TDataField::GetAsString() { return Platform().GetAsString(); }
void TDataField::SetAsString(const std::string& value) { Platform().SetAsString(value); }
Currency TDataField::GetAsCurrency() { return Platform().GetAsCurrency(); }
void TDataField::SetAsCurrency(Currency value) { Platform().SetAsCurrency(value); }
double TDataField::GetAsFloat() { return Platform().GetAsFloat(); }
void TDataField::SetAsFloat(double value) { Platform().SetAsFloat(value); }
TDateTime TDataField::GetAsDateTime() { return Platform().GetAsDateTime(); }
void TDataField::SetAsDateTime(TDateTime value) { Platform().SetAsDateTime(value); }
std::unique_ptr<TStream> TDataField::GetAsStream() { return StreamOf(Platform()); }
void TDataField::SetAsStream(TStream* stream) { LoadStream(Platform(), stream); }
// Text is the plain string value with no display formatting added here, and the stale check comes
// with GetAsString.
std::string TDataField::GetText() { return GetAsString(); }
void TDataField::SetText(const std::string& value) { SetAsString(value); }

}  // namespace tamsora::services
