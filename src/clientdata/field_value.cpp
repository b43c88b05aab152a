#include "clientdata/field_value.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "clientdata/value_codec.h"
#include "runtime/ascii_case.h"

namespace tamsora::clientdata {

namespace {

template <class T>
int Sign(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

char16_t WideAt(std::string_view bytes, std::size_t unit) {
  char16_t c = 0;
  std::memcpy(&c, bytes.data() + unit * 2, sizeof c);
  return c;
}

int CompareBytes(std::string_view a, std::string_view b, bool fold) {
  const std::size_t common = std::min(a.size(), b.size());
  if (!fold) {
    const int c = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
    if (c != 0) return c < 0 ? -1 : 1;
  } else {
    for (std::size_t i = 0; i < common; ++i) {
      const unsigned char x = runtime::AsciiUpperTable[static_cast<unsigned char>(a[i])];
      const unsigned char y = runtime::AsciiUpperTable[static_cast<unsigned char>(b[i])];
      if (x != y) return x < y ? -1 : 1;
    }
  }
  return Sign(a.size(), b.size());
}

int CompareWide(std::string_view a, std::string_view b, bool fold) {
  const std::size_t units = std::min(a.size(), b.size()) / 2;
  for (std::size_t i = 0; i < units; ++i) {
    char16_t x = WideAt(a, i);
    char16_t y = WideAt(b, i);
    if (fold) {
      x = FoldWide(x);
      y = FoldWide(y);
    }
    if (x != y) return x < y ? -1 : 1;
  }
  return Sign(a.size() / 2, b.size() / 2);
}

// Splits a plain decimal text ("-12.50") into sign, integer digits without leading zeros and
// fraction digits without trailing zeros.
struct TDecimalParts {
  bool Negative = false;
  std::string_view Whole;
  std::string_view Fraction;
};

TDecimalParts SplitDecimal(std::string_view text) {
  TDecimalParts parts;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    parts.Negative = text[0] == '-';
    text.remove_prefix(1);
  }
  const std::size_t point = text.find('.');
  parts.Whole = text.substr(0, point);
  parts.Fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  while (!parts.Whole.empty() && parts.Whole.front() == '0') parts.Whole.remove_prefix(1);
  while (!parts.Fraction.empty() && parts.Fraction.back() == '0') parts.Fraction.remove_suffix(1);
  if (parts.Whole.empty() && parts.Fraction.empty()) parts.Negative = false;  // -0 is 0
  return parts;
}

int CompareDecimal(std::string_view a, std::string_view b) {
  const TDecimalParts x = SplitDecimal(a);
  const TDecimalParts y = SplitDecimal(b);
  if (x.Negative != y.Negative) return x.Negative ? -1 : 1;
  int magnitude = Sign(x.Whole.size(), y.Whole.size());
  if (magnitude == 0) magnitude = x.Whole.compare(y.Whole) < 0 ? -1 : (x.Whole == y.Whole ? 0 : 1);
  if (magnitude == 0) {
    const int c = x.Fraction.compare(y.Fraction);
    magnitude = c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return x.Negative ? -magnitude : magnitude;
}

}  // namespace

char16_t FoldWide(char16_t c) {
  if (c < 0x80) return static_cast<char16_t>(runtime::AsciiUpperTable[c]);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  return c;
}

TFieldValue ReadFieldValue(const TRecordStore& store, const std::uint8_t* record,
                           std::size_t field) {
  TFieldValue value;
  if (store.IsNull(record, field)) return value;
  value.Null = false;
  const TStorageKind kind = store.Kind(field);
  if (kind == TStorageKind::Double) {
    value.Real = store.GetDouble(record, field);
  } else if (IsInline(kind)) {
    value.Integer = store.GetInteger(record, field);
  } else {
    value.Bytes = store.GetBytes(record, field);
  }
  return value;
}

TFieldValue ViewOf(const TStoredValue& stored) {
  return {stored.Null, stored.Integer, stored.Real, stored.Bytes};
}

int CompareFieldValues(TStorageKind kind, const TFieldValue& a, const TFieldValue& b,
                       TCompareOptions options) {
  if (a.Null || b.Null) return Sign(!a.Null, !b.Null);
  switch (kind) {
    case TStorageKind::Double:
      return Sign(a.Real, b.Real);
    case TStorageKind::Decimal:
      return CompareDecimal(a.Bytes, b.Bytes);
    case TStorageKind::Text:
    case TStorageKind::Bytes: {
      const std::string_view left =
          options.Partial ? a.Bytes.substr(0, std::min(a.Bytes.size(), b.Bytes.size())) : a.Bytes;
      return CompareBytes(left, b.Bytes, options.CaseInsensitive);
    }
    case TStorageKind::Wide: {
      const std::string_view left =
          options.Partial ? a.Bytes.substr(0, std::min(a.Bytes.size(), b.Bytes.size())) : a.Bytes;
      return CompareWide(left, b.Bytes, options.CaseInsensitive);
    }
    case TStorageKind::Nested:
      return 0;
    default:
      return Sign(a.Integer, b.Integer);
  }
}

std::uint64_t OrderKey(TStorageKind kind, const TFieldValue& value, bool caseInsensitive) {
  if (value.Null) return 0;
  switch (kind) {
    case TStorageKind::Double: {
      const auto bits = std::bit_cast<std::uint64_t>(value.Real + 0.0);  // -0 is 0
      return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
    }
    case TStorageKind::Text:
    case TStorageKind::Bytes: {
      std::uint64_t key = 0;
      for (std::size_t i = 0; i < 8; ++i) {
        unsigned char c = i < value.Bytes.size() ? static_cast<unsigned char>(value.Bytes[i]) : 0;
        if (caseInsensitive) c = runtime::AsciiUpperTable[c];
        key = (key << 8) | c;
      }
      return key;
    }
    case TStorageKind::Wide: {
      std::uint64_t key = 0;
      const std::size_t units = value.Bytes.size() / 2;
      for (std::size_t i = 0; i < 4; ++i) {
        char16_t c = i < units ? WideAt(value.Bytes, i) : 0;
        if (caseInsensitive) c = FoldWide(c);
        key = (key << 16) | c;
      }
      return key;
    }
    case TStorageKind::Decimal:
    case TStorageKind::Nested:
      return 0;
    default:
      return static_cast<std::uint64_t>(value.Integer) ^ (std::uint64_t{1} << 63);
  }
}

double NumberOf(TStorageKind kind, const TFieldValue& value) {
  if (value.Null) return 0;
  if (kind == TStorageKind::Double) return value.Real;
  if (kind == TStorageKind::Decimal) return ParsePacketFloat(value.Bytes).value_or(0.0);
  return static_cast<double>(value.Integer);
}

}  // namespace tamsora::clientdata
