#include "sqlite/sqlite_key_change.h"

#include <string>

#include "common/string_utils.h"
#include "sqlite/pragma_value.h"
#include "sqlite/sqlite_data_provider.h"

namespace tamsora::sqlite {

void TSQLiteDataProvider::ChangeKey(const std::string& newKey) {
  try {
    common::TXQLockGuard guard(ObjectLock());
    RequireIdleConnection("ChangeKey");
    if (Readonly_) RaiseKeyChangeError("the provider is read-only");
    if (Password_.empty() && newKey.empty()) {
      RaiseKeyChangeError("the database has no key, and the new key is empty as well");
    }
    if (!newKey.empty() && !Library_.HasKeyFunctions()) {
      RaiseKeyChangeError("the SQLite library " + LibName_ + " cannot encrypt");
    }
    if (newKey.empty() && Cipher_.AnySet()) {
      RaiseKeyChangeError(Cipher_.FirstSetName() +
                          " is set, and the cipher settings apply to an encrypted database "
                          "only: clear them before the key is removed");
    }
    const TSQLiteApi& api = Library_.Api();
    sqlite3* db = DBHandle_.get();
    WaitForForeignTransaction();
    // The key must read the file: a change of a file it cannot read would fail late.
    if (api.exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr) !=
        kSQLiteOk) {
      RaiseKeyChangeError(api.errmsg(db));
    }
    const bool writeAheadLog =
        common::TextEqualsNoCase(ReadPragma(api, db, "journal_mode").value_or(""), "wal");
    // The engine's rekey changes one key into another in the rollback journal; every other
    // change goes through a newly keyed copy that replaces the file.
    if (Password_.empty() || newKey.empty() || writeAheadLog) {
      ReplaceWithRekeyedCopy(newKey, writeAheadLog);
    } else {
      RekeyInPlace(newKey);
    }
    SignalStatementDone(false);
  } catch (...) {
    LogCurrentException({});
    throw;
  }
}

void TSQLiteDataProvider::RekeyInPlace(const std::string& newKey) {
  const TSQLiteApi& api = Library_.Api();
  sqlite3* db = DBHandle_.get();
  // The engine rewrites every page in one transaction: no statement may stay prepared.
  Statements_.Clear();
  const int rc = RetryKeyChangeWhileBusy(
      [&] { return api.rekey(db, newKey.data(), static_cast<int>(newKey.size())); });
  if (rc != kSQLiteOk) {
    RaiseKeyChangeError(IsBusyOrLocked(rc) ? std::string("another connection holds the database")
                                           : std::string(api.errmsg(db)));
  }
  // Stored without a reopen: the connection already works with the new key.
  Password_ = newKey;
}

}  // namespace tamsora::sqlite
