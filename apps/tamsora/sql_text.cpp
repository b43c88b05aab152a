#include "sql_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "tool_error.h"

namespace tamsora::tool {

namespace {

std::string HexLiteral(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string literal = "X'";
  literal.reserve(bytes.size() * 2 + 3);
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    literal += kDigits[value >> 4];
    literal += kDigits[value & 0xFU];
  }
  return literal + "'";
}

std::string TextLiteral(const std::string& text) {
  if (text.find('\0') != std::string::npos) return "CAST(" + HexLiteral(text) + " AS TEXT)";
  std::string literal = "'";
  literal.reserve(text.size() + 2);
  for (const char byte : text) {
    if (byte == '\'') literal += '\'';
    literal += byte;
  }
  return literal + "'";
}

std::string FloatLiteral(double value) {
  if (std::isnan(value)) return "NULL";
  if (std::isinf(value)) return value > 0 ? "9e999" : "-9e999";
  char digits[32];
  const auto written = std::to_chars(digits, digits + sizeof digits, value);
  std::string literal(digits, written.ptr);
  if (literal.find_first_of(".e") == std::string::npos) literal += ".0";
  return literal;
}

}  // namespace

std::string QuotedIdentifier(const std::string& name) {
  if (name.empty()) throw TToolError(kExitUsageError, "a table or column name is empty");
  if (name.find('\0') != std::string::npos) {
    throw TToolError(kExitUsageError, "a table or column name holds a NUL byte");
  }
  std::string quoted = "\"";
  for (const char byte : name) {
    if (byte == '"') quoted += '"';
    quoted += byte;
  }
  return quoted + "\"";
}

std::string SqlLiteral(IField& field) {
  if (field.GetIsNull()) return "NULL";
  switch (field.GetDataType()) {
    case TFieldType::ftBit:
      return field.GetAsBoolean() ? "1" : "0";
    case TFieldType::ftSmallInt:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeInt:
      return std::to_string(field.GetValue().AsInt64());
    case TFieldType::ftFloat:
    case TFieldType::ftMoney:
    case TFieldType::ftSmallMoney:
    case TFieldType::ftNumeric:
      return FloatLiteral(field.GetAsFloat());
    case TFieldType::ftBinary:
    case TFieldType::ftfixedVarBinary:
    case TFieldType::ftVarBinary:
      return HexLiteral(field.GetAsString());
    default:
      return TextLiteral(field.GetAsString());
  }
}

}  // namespace tamsora::tool
