#include "sqlite/cipher_settings.h"

#include <optional>
#include <string_view>

#include "sqlite/pragma_value.h"
#include "tamsora/sqlite_exception.h"

namespace tamsora::sqlite {

namespace {

struct TCipherSetting {
  const char* Property;
  const char* Pragma;
};
constexpr TCipherSetting kPageSize{"CipherPageSize", "cipher_page_size"};
constexpr TCipherSetting kKDFIterations{"CipherKDFIterations", "kdf_iter"};
constexpr TCipherSetting kUseHMAC{"CipherUseHMAC", "cipher_use_hmac"};

// Sets the pragma to value and raises unless the engine reports that value afterwards.
void ApplySetting(const TSQLiteApi& api, sqlite3* db, std::string_view schema,
                  const TCipherSetting& setting, const std::string& value) {
  std::string pragma(schema);
  if (!pragma.empty()) pragma += '.';
  pragma += setting.Pragma;
  const std::string sql = "PRAGMA " + pragma + " = " + value;
  const int result = api.exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  // Read even when exec failed, because the message below quotes what the engine reports.
  const std::optional<std::string> reported = ReadPragma(api, db, pragma);
  if (result == kSQLiteOk && reported == value) return;
  std::string message = "The SQLite library does not take the cipher setting ";
  message += setting.Property;
  message += " = ";
  message += value;
  message += " (PRAGMA ";
  message += setting.Pragma;
  message += reported ? "; it reports " + *reported + ")" : "; it reports no value)";
  message += ": leave the setting out, or use an engine that knows it";
  throw ESqliteException::Create(0, std::move(message));
}

}  // namespace

std::string TCipherSettings::FirstSetName() const {
  if (PageSize != 0) return kPageSize.Property;
  if (KDFIterations != 0) return kKDFIterations.Property;
  if (UseHMAC != TCipherHMAC::hmEngineDefault) return kUseHMAC.Property;
  return {};
}

void CheckCipherPageSize(std::int32_t value) {
  // A power of two shares no bit with its predecessor: 4096 & 4095 is 0, while 1000 & 999 is 992.
  // Testing value > 0 first also keeps value - 1 from overflowing at the smallest integer.
  const bool powerOfTwo = value > 0 && (value & (value - 1)) == 0;
  if (value == 0 || (powerOfTwo && value >= 512 && value <= 65536)) return;
  throw ESqliteException::Create(0,
                                 "CipherPageSize must be 0 (the engine's default) or a power "
                                 "of two from 512 to 65536, not " +
                                     std::to_string(value));
}

void CheckCipherKDFIterations(std::int32_t value) {
  if (value >= 0) return;
  throw ESqliteException::Create(0,
                                 "CipherKDFIterations must be 0 (the engine's default) or a "
                                 "number of rounds of 1 or more, not " +
                                     std::to_string(value));
}

void ApplyCipherSettings(const TSQLiteApi& api, sqlite3* db, const TCipherSettings& settings,
                         std::string_view schema) {
  // The first setting that fails throws, so the later ones are not sent.
  if (settings.PageSize != 0) {
    ApplySetting(api, db, schema, kPageSize, std::to_string(settings.PageSize));
  }
  if (settings.KDFIterations != 0) {
    ApplySetting(api, db, schema, kKDFIterations, std::to_string(settings.KDFIterations));
  }
  if (settings.UseHMAC != TCipherHMAC::hmEngineDefault) {
    ApplySetting(api, db, schema, kUseHMAC, settings.UseHMAC == TCipherHMAC::hmOn ? "1" : "0");
  }
}

}  // namespace tamsora::sqlite
