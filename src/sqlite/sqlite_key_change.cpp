#include <chrono>
#include <string>
#include <thread>

#include "common/string_utils.h"
#include "sqlite/pragma_value.h"
#include "sqlite/sqlite_data_provider.h"
#include "tamsora/sqlite_exception.h"

namespace tamsora::sqlite {

namespace {

// How long another connection's lock on the file is waited for, in all.
constexpr auto kBusyBound = std::chrono::seconds(10);
constexpr auto kBusyPause = std::chrono::milliseconds(5);

[[noreturn]] void RaiseKeyChangeError(const std::string& reason) {
  throw ESqliteException::Create(0, "ChangeKey failed, the key is unchanged: " + reason);
}

}  // namespace

void TSQLiteDataProvider::ChangeKey(const std::string& newKey) {
  try {
    common::TXQLockGuard guard(ObjectLock());
    RequireIdleConnection("ChangeKey");
    if (Readonly_) RaiseKeyChangeError("the provider is read-only");
    if (Password_.empty() || newKey.empty()) {
      RaiseKeyChangeError(
          "the engine changes one key into another; it neither encrypts a plain file nor "
          "decrypts an encrypted one");
    }
    const TSQLiteApi& api = Library_.Api();
    sqlite3* db = DBHandle_.get();
    WaitForForeignTransaction();
    // The key must read the file: the engine's rekey of a file it cannot read would fail late.
    if (api.exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr) !=
        kSQLiteOk) {
      RaiseKeyChangeError(api.errmsg(db));
    }
    if (common::TextEqualsNoCase(ReadPragma(api, db, "journal_mode").value_or(""), "wal")) {
      RaiseKeyChangeError("the database is in WAL journal mode, which the engine's rekey refuses");
    }
    // The engine rewrites every page in one transaction: no statement may stay prepared.
    Statements_.Clear();
    const auto busyUntil = std::chrono::steady_clock::now() + kBusyBound;
    int rc = api.rekey(db, newKey.data(), static_cast<int>(newKey.size()));
    while (IsBusyOrLocked(rc) && std::chrono::steady_clock::now() < busyUntil) {
      std::this_thread::sleep_for(kBusyPause);
      rc = api.rekey(db, newKey.data(), static_cast<int>(newKey.size()));
    }
    if (rc != kSQLiteOk) {
      RaiseKeyChangeError(IsBusyOrLocked(rc) ? std::string("another connection holds the database")
                                             : std::string(api.errmsg(db)));
    }
    // Stored without a reopen: the connection already works with the new key.
    Password_ = newKey;
    SignalStatementDone(false);
  } catch (...) {
    LogCurrentException({});
    throw;
  }
}

}  // namespace tamsora::sqlite
