// Interface identifiers (GUIDs) in their binary layout, parsed at compile time from the
// registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}". Plain values; thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tamsora {

// Holds an interface identifier as an integer and two half-words followed by eight bytes, and
// converts it from and to its 38-character text. Parse checks length and punctuation, then reads
// each group through Hex, which takes its digits from HexDigit; ToString writes the groups back in
// the same order. The constants in iid run Parse during compilation, so a mistyped identifier
// stops the build.
struct TGUID {
  std::uint32_t D1 = 0;
  std::uint16_t D2 = 0;
  std::uint16_t D3 = 0;
  std::array<std::uint8_t, 8> D4{};

  friend constexpr bool operator==(const TGUID&, const TGUID&) = default;

  // Parses the braced registry form; a malformed text fails compilation when used in a
  // constant expression and throws std::invalid_argument otherwise.
  static constexpr TGUID Parse(std::string_view text);

  // The braced registry form, upper-case hex digits.
  [[nodiscard]] std::string ToString() const;
};

namespace guid_detail {
// Both letter cases give the same value ('b' and 'B' are 11), so texts that differ only in case
// parse to equal identifiers.
constexpr std::uint32_t HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
  throw "invalid hex digit in GUID";  // NOLINT: fails constant evaluation
}
// Works from the most significant digit: "1B" gives 1, then 1 * 16 + 11 = 27. Indexing is
// unchecked, so the caller keeps from + count within text; beyond 8 digits the leading ones would
// drop out of the 32 bits.
constexpr std::uint32_t Hex(std::string_view text, std::size_t from, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) value = value * 16 + HexDigit(text[from + i]);
  return value;
}
}  // namespace guid_detail

constexpr TGUID TGUID::Parse(std::string_view text) {
  // The length test must come first: it keeps the fixed indexes after it, up to 37, inside the
  // text.
  if (text.size() != 38 || text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' ||
      text[24] != '-' || text[37] != '}') {
    throw "malformed GUID";  // NOLINT: fails constant evaluation
  }
  TGUID result;
  result.D1 = guid_detail::Hex(text, 1, 8);
  result.D2 = static_cast<std::uint16_t>(guid_detail::Hex(text, 10, 4));
  result.D3 = static_cast<std::uint16_t>(guid_detail::Hex(text, 15, 4));
  result.D4[0] = static_cast<std::uint8_t>(guid_detail::Hex(text, 20, 2));
  result.D4[1] = static_cast<std::uint8_t>(guid_detail::Hex(text, 22, 2));
  // Two characters per byte from position 25; the last pass (i = 5) reads 35 and 36, just before
  // the closing brace.
  for (std::size_t i = 0; i < 6; ++i) {
    result.D4[2 + i] = static_cast<std::uint8_t>(guid_detail::Hex(text, 25 + 2 * i, 2));
  }
  return result;
}

inline std::string TGUID::ToString() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "{";
  auto put = [&text](std::uint32_t value, int digits) {
    // Starts at the top digit and keeps leading zeros, which the fixed length needs: 0x1B with 4
    // digits gives "001B".
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
      text += kDigits[(value >> shift) & 0xF];
  };
  put(D1, 8);
  text += '-';
  put(D2, 4);
  text += '-';
  put(D3, 4);
  text += '-';
  put(D4[0], 2);
  put(D4[1], 2);
  text += '-';
  for (std::size_t i = 2; i < 8; ++i) put(D4[i], 2);
  text += '}';
  return text;
}

// The identifiers of every interface of the contract.
namespace iid {
// The standard COM identifier of IUnknown. Hosts query by these values, so changing one breaks
// hosts built with the old value.
inline constexpr TGUID IInterface = TGUID::Parse("{00000000-0000-0000-C000-000000000046}");
inline constexpr TGUID IXQInterface = TGUID::Parse("{1B13D775-7BD4-4B79-A334-B715DC57B39C}");
inline constexpr TGUID IXQInvokable = TGUID::Parse("{E8D6D601-361B-4176-B44C-2C92BDD946ED}");
inline constexpr TGUID IField = TGUID::Parse("{2190B2B3-734A-4FE8-B188-826A4C2C0591}");
inline constexpr TGUID IDataRow = TGUID::Parse("{66116E28-54C5-4FD2-8F5D-A5239FA740D1}");
inline constexpr TGUID IDataSet = TGUID::Parse("{7C4391F5-2C2C-4D12-9BB6-313CD6930E9E}");
inline constexpr TGUID IDataProvider = TGUID::Parse("{DBEF6DDF-E48A-4931-93A5-A90E39D98D08}");
inline constexpr TGUID IDBLog = TGUID::Parse("{460AA081-D68C-4350-BA56-B3058854BFBC}");
inline constexpr TGUID IDBConnection = TGUID::Parse("{86770642-F994-46F0-89AC-9BA769CC37DD}");
inline constexpr TGUID IDataControl = TGUID::Parse("{334C08FC-D9BA-4C5A-9EEF-8B55B24C53FE}");
inline constexpr TGUID IDBInitializer = TGUID::Parse("{EBBC7866-3DFE-4522-BEFC-572EF3037E83}");
inline constexpr TGUID ISQLDialect = TGUID::Parse("{FEFE2CAA-AB17-4F31-A06D-07509374DD01}");
inline constexpr TGUID IDatabaseMaintenance =
    TGUID::Parse("{E6D402DB-DBFA-49AA-AF4F-AEB5060DE4C5}");
inline constexpr TGUID IBulkLoad = TGUID::Parse("{10CB4257-E142-4DF2-A73B-1211E4CA6F42}");
inline constexpr TGUID IStatementEffect = TGUID::Parse("{095DACF4-1A10-492B-B38F-338F36060361}");
inline constexpr TGUID IChangeApply = TGUID::Parse("{2D748AFA-4D3A-4CCF-96A1-CA0BF8939561}");
}  // namespace iid

}  // namespace tamsora
