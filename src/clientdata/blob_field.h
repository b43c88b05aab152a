// The blob field classes: TBlobField (plain binary large objects, also the Ole, typed-binary and
// host-blob kinds) and its descendants TMemoField (8-bit text), TGraphicField and
// TFmtMemoField, with saving to and loading from a stream. Used by one thread at a time,
// together with their dataset.
#pragma once

#include <memory>

#include "clientdata/field.h"
#include "tamsora/stream.h"

namespace tamsora::clientdata {

class TBlobField : public TField {
  TAMSORA_CLASS(TBlobField, TField)
  using TField::TField;

  // Writes the value's bytes at the stream's position (nothing for a NULL).
  void SaveToStream(TStream& stream) const;
  // Replaces the value with the stream's whole content, from its start.
  void LoadFromStream(TStream& stream);
  std::int64_t BlobSize() const { return static_cast<std::int64_t>(RawBytes().size()); }
};

TAMSORA_CLIENT_FIELD(TMemoField, TBlobField)
TAMSORA_CLIENT_FIELD(TGraphicField, TBlobField)
TAMSORA_CLIENT_FIELD(TFmtMemoField, TBlobField)

// The field object of the class that serves type (the dataset's field factory).
[[nodiscard]] std::unique_ptr<TField> CreateField(TClientDataSet& dataSet, std::size_t index,
                                                  TFieldType type);

}  // namespace tamsora::clientdata
