// The cipher settings of an encrypted database: the values an encryption-enabled engine takes as
// pragmas right after the key, before it reads the file. Each one is either not set (the engine's
// default, which is how files were always written here) or a value that the engine must accept:
// a file written with a setting opens only with the same setting. Only the settings that the
// engine the module is built and tested with knows are offered (page size, key derivation
// iterations, the HMAC of each page). A TCipherSettings is a plain value, used by one thread at a
// time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sqlite/sqlite_library.h"
#include "tamsora/type_info.h"

namespace tamsora::sqlite {

// Whether each page carries an HMAC (PRAGMA cipher_use_hmac): the engine's default, on or off.
enum class TCipherHMAC : std::uint8_t { hmEngineDefault, hmOn, hmOff };
TAMSORA_ENUM(TCipherHMAC, "hmEngineDefault", "hmOn", "hmOff")

struct TCipherSettings {
  // PRAGMA cipher_page_size: 0 (not set) or a power of two from 512 to 65536.
  std::int32_t PageSize = 0;
  // PRAGMA kdf_iter: 0 (not set) or the number of key derivation rounds, at least 1.
  std::int32_t KDFIterations = 0;
  TCipherHMAC UseHMAC = TCipherHMAC::hmEngineDefault;

  // Whether any setting is made.
  [[nodiscard]] bool AnySet() const {
    return PageSize != 0 || KDFIterations != 0 || UseHMAC != TCipherHMAC::hmEngineDefault;
  }
  // The name of the first setting that is made ("" when none is), for messages.
  [[nodiscard]] std::string FirstSetName() const;
};

// Raise ESqliteException naming the property and the values it takes when value is out of its
// range (see TCipherSettings).
void CheckCipherPageSize(std::int32_t value);
void CheckCipherKDFIterations(std::int32_t value);

// Gives the settings that are made to db, a connection that has just been given its key, and
// reads each back: an engine that does not report the value it was given does not know the
// setting (or refused the value), and ESqliteException says which setting that is. Nothing
// happens for settings that are not made. schema names the attached database the settings are
// for ("": the connection's own, as at open). Precondition: the caller serialises every call on
// db.
void ApplyCipherSettings(const TSQLiteApi& api, sqlite3* db, const TCipherSettings& settings,
                         std::string_view schema = {});

}  // namespace tamsora::sqlite
