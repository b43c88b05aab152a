#include "clientdata/string_width.h"

#include <cstring>

#include "runtime/code_page.h"

namespace tamsora::clientdata {

namespace {

bool IsStringType(TFieldType type) {
  return type == TFieldType::ftString || type == TFieldType::ftFixedChar ||
         type == TFieldType::ftWideString || type == TFieldType::ftGuid;
}

}  // namespace

std::size_t FittingLength(const TFieldDef& def, TStorageKind kind, std::string_view bytes) {
  if (def.Size <= 0 || !IsStringType(def.DataType)) return bytes.size();
  const auto width = static_cast<std::size_t>(def.Size);
  if (kind == TStorageKind::Wide) {
    if (bytes.size() <= width * 2) return bytes.size();
    std::size_t units = width;
    char16_t last = 0;
    std::memcpy(&last, bytes.data() + (units - 1) * 2, sizeof last);
    if (last >= 0xD800 && last <= 0xDBFF) --units;  // a high surrogate without its partner
    return units * 2;
  }
  if (bytes.size() <= width) return bytes.size();
  std::size_t length = width;
  if (runtime::AnsiCodePage() == runtime::kCodePageUtf8) {
    // Back up to the first byte of the character that the cut would split.
    while (length > 0 && (static_cast<unsigned char>(bytes[length]) & 0xC0) == 0x80) --length;
  }
  return length;
}

}  // namespace tamsora::clientdata
