#include "data/fill_object.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "runtime/text_conversion.h"

namespace tamsora::data {

namespace {

// The absolute value of text when it is a 32-bit integer.
std::optional<std::int64_t> AbsoluteInteger(const std::string& text) {
  std::int32_t value = 0;
  if (!runtime::TryStrToInt(text, value)) return std::nullopt;
  return std::llabs(static_cast<std::int64_t>(value));
}

// The value the property receives from field, or nullopt when the property is to stay as it is.
// Throws when the value cannot be read or converted.
std::optional<Variant> ValueFor(const TPropInfo& property, IField& field) {
  switch (property.Kind()) {
    case TTypeKind::Integer:
      return Variant(field.GetAsInteger());
    case TTypeKind::Char:
    case TTypeKind::WChar:
    case TTypeKind::ShortString:
    case TTypeKind::LString:
    case TTypeKind::WString:
      // Characters take the first character of the text (wide: of its wide form); the
      // property's writer leaves them unchanged for an empty text.
      return Variant(field.GetAsString());
    case TTypeKind::Enumeration: {
      const std::string text = field.GetAsString();
      if (const auto ordinal = AbsoluteInteger(text)) return Variant(*ordinal);
      const std::int32_t ordinal = property.PropType().GetEnumValue(text);
      if (ordinal < 0) return std::nullopt;
      return Variant(ordinal);
    }
    case TTypeKind::Float:
      return Variant(field.GetAsFloat());
    case TTypeKind::Set: {
      const std::string text = field.GetAsString();
      if (const auto bits = AbsoluteInteger(text)) return Variant(*bits);
      return Variant(text);  // element names, optionally in square brackets
    }
    case TTypeKind::Variant:
    case TTypeKind::DynArray:
      return field.GetValue();
    case TTypeKind::Int64:
      return Variant(runtime::StrToInt64Def(field.GetAsString(), 0));
    case TTypeKind::Class:
    case TTypeKind::Method:
    case TTypeKind::Interface:
    case TTypeKind::Array:
    case TTypeKind::Record:
      break;
  }
  return std::nullopt;
}

}  // namespace

void FillObject(IDataRow& row, TObject* object) {
  if (object == nullptr) return;
  const TClassInfo& classInfo = object->ClassInfo();
  const std::int32_t count = row.GetFieldCount();
  for (std::int32_t i = 0; i < count; ++i) {
    try {
      const InterfacePtr<IField> field = row.GetField(i);
      const TPropInfo* property = classInfo.FindProperty(field->GetFieldName());
      if (property == nullptr || !property->IsWritable()) continue;
      if (const std::optional<Variant> value = ValueFor(*property, *field)) {
        property->SetValue(*object, *value);
      }
    } catch (...) {
      // A column that cannot be assigned leaves its property as it was.
    }
  }
}

}  // namespace tamsora::data
