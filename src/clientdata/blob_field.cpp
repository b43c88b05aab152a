/*
 * Moves blob values between a stream and the active record, and chooses the field class that
 * serves a column type. Saving and loading go through the raw-byte accessors of TField, so the
 * bytes pass unconverted and a load meets the base class's read-only and current-record checks.
 * The dataset calls CreateField for the columns of a packet while activating it, and the objects
 * returned stay bound to that dataset and column position.
 */
#include "clientdata/blob_field.h"

#include "tamsora/class_builder.h"

namespace tamsora::clientdata {

TAMSORA_REGISTER_CLASS(TBlobField, "Tamsora_DataPersistence_ClientDataSet")
TAMSORA_REGISTER_CLASS(TMemoField, "Tamsora_DataPersistence_ClientDataSet")
TAMSORA_REGISTER_CLASS(TGraphicField, "Tamsora_DataPersistence_ClientDataSet")
TAMSORA_REGISTER_CLASS(TFmtMemoField, "Tamsora_DataPersistence_ClientDataSet")

void TBlobField::SaveToStream(TStream& stream) const {
  // The view is empty when there is no active record, so the write below then has length zero.
  const std::string_view bytes = RawBytes();
  stream.Write(bytes.data(), bytes.size());
}

void TBlobField::LoadFromStream(TStream& stream) {
  // Without the rewind, a stream that was just filled would be read from its end and give no
  // bytes.
  stream.SetPosition(0);
  const std::vector<std::uint8_t> content = stream.ReadAll();
  // The view borrows content, which stays alive until the call returns. A read-only field is
  // refused here, after the stream has been read, so the value survives but the stream has been
  // consumed.
  SetRawBytes(std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

// Activate calls this before it installs the new store, so a field constructor must not look up
// its column definition. The TField constructor keeps just the dataset pointer and the index.
std::unique_ptr<TField> CreateField(TClientDataSet& dataSet, std::size_t index, TFieldType type) {
  using F = TFieldType;
  switch (type) {
    case F::ftString:
    case F::ftFixedChar:
      return std::make_unique<TStringField>(dataSet, index);
    case F::ftWideString:
      return std::make_unique<TWideStringField>(dataSet, index);
    case F::ftGuid:
      return std::make_unique<TGuidField>(dataSet, index);
    case F::ftSmallint:
      return std::make_unique<TSmallintField>(dataSet, index);
    case F::ftInteger:
      return std::make_unique<TIntegerField>(dataSet, index);
    case F::ftWord:
      return std::make_unique<TWordField>(dataSet, index);
    case F::ftAutoInc:
      return std::make_unique<TAutoIncField>(dataSet, index);
    case F::ftLargeint:
      return std::make_unique<TLargeintField>(dataSet, index);
    case F::ftFloat:
      return std::make_unique<TFloatField>(dataSet, index);
    case F::ftCurrency:
      return std::make_unique<TCurrencyField>(dataSet, index);
    case F::ftBCD:
      return std::make_unique<TBCDField>(dataSet, index);
    case F::ftFMTBcd:
      return std::make_unique<TFMTBCDField>(dataSet, index);
    case F::ftBoolean:
      return std::make_unique<TBooleanField>(dataSet, index);
    case F::ftDate:
      return std::make_unique<TDateField>(dataSet, index);
    case F::ftTime:
      return std::make_unique<TTimeField>(dataSet, index);
    case F::ftDateTime:
      return std::make_unique<TDateTimeField>(dataSet, index);
    case F::ftTimeStamp:
      return std::make_unique<TSQLTimeStampField>(dataSet, index);
    case F::ftBytes:
      return std::make_unique<TBytesField>(dataSet, index);
    case F::ftVarBytes:
      return std::make_unique<TVarBytesField>(dataSet, index);
    // Kinds that share a class are still told apart by the DataType in the column's definition.
    case F::ftBlob:
    case F::ftParadoxOle:
    case F::ftDBaseOle:
    case F::ftTypedBinary:
    case F::ftOraBlob:
      return std::make_unique<TBlobField>(dataSet, index);
    case F::ftMemo:
    case F::ftOraClob:
      return std::make_unique<TMemoField>(dataSet, index);
    case F::ftGraphic:
      return std::make_unique<TGraphicField>(dataSet, index);
    case F::ftFmtMemo:
      return std::make_unique<TFmtMemoField>(dataSet, index);
    case F::ftADT:
      return std::make_unique<TADTField>(dataSet, index);
    case F::ftArray:
      return std::make_unique<TArrayField>(dataSet, index);
    case F::ftDataSet:
      return std::make_unique<TDataSetField>(dataSet, index);
    case F::ftReference:
      return std::make_unique<TReferenceField>(dataSet, index);
    case F::ftVariant:
      return std::make_unique<TVariantField>(dataSet, index);
    case F::ftInterface:
      return std::make_unique<TInterfaceField>(dataSet, index);
    case F::ftIDispatch:
      return std::make_unique<TIDispatchField>(dataSet, index);
    // These types have no class of their own and get a plain TField. With no default label, a
    // compiler can warn when a new TFieldType is left out of the switch.
    case F::ftUnknown:
    case F::ftCursor:
      break;
  }
  return std::make_unique<TField>(dataSet, index);
}

}  // namespace tamsora::clientdata
