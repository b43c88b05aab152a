#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/scope_exit.h"
#include "common/string_utils.h"
#include "platform/output_file.h"
#include "platform/retired_file.h"
#include "sqlite/pragma_value.h"
#include "sqlite/sqlite_data_provider.h"
#include "sqlite/sqlite_key_change.h"

namespace tamsora::sqlite {

namespace {

// The name under which the new copy is attached to the connection.
constexpr const char* kCopySchema = "tamsora_rekeyed";
// How much of the replaced file's start is spoiled: the largest page the engine writes, so that
// its first page is unreadable whatever its page size.
constexpr std::size_t kSpoiledBytes = 65536;

// Prepares sql, binds texts to its parameters ?1, ?2, ... (as texts, an empty one as well) and
// steps it to its end; the engine's result (kSQLiteOk when it ran through).
int RunWithTexts(const TSQLiteApi& api, sqlite3* db, const char* sql,
                 std::initializer_list<std::string_view> texts) {
  sqlite3_stmt* stmt = nullptr;
  int rc = api.prepare_v2(db, sql, -1, &stmt, nullptr);
  int index = 1;
  for (const std::string_view text : texts) {
    if (rc != kSQLiteOk) break;
    rc = api.bind_text(stmt, index++, text.empty() ? "" : text.data(),
                       static_cast<int>(text.size()), kSQLiteTransient);
  }
  if (rc == kSQLiteOk) {
    do {
      rc = api.step(stmt);
    } while (rc == kSQLiteRow);
    if (rc == kSQLiteDone) rc = kSQLiteOk;
  }
  if (stmt != nullptr) {
    const int finalized = api.finalize(stmt);
    if (rc == kSQLiteOk) rc = finalized;
  }
  return rc;
}

// How long leaving write-ahead logging waits for the file: there every open connection that
// has read keeps its shared lock until it closes, so a longer wait would rarely help.
constexpr auto kLeaveLogBound = std::chrono::seconds(2);

// Runs sql again while another connection's lock is in the way, up to bound.
int RunWhileBusy(const TSQLiteApi& api, sqlite3* db, const char* sql,
                 std::chrono::steady_clock::duration bound = kKeyChangeBusyBound) {
  return RetryKeyChangeWhileBusy([&] { return api.exec(db, sql, nullptr, nullptr, nullptr); },
                                 bound);
}

}  // namespace

void TSQLiteDataProvider::ReplaceWithRekeyedCopy(const std::string& newKey, bool writeAheadLog) {
  const TSQLiteApi& api = Library_.Api();
  sqlite3* db = DBHandle_.get();
  const auto require = [&](int rc, const char* what) {
    if (rc == kSQLiteOk) return;
    RaiseKeyChangeError(std::string(what) + ": " +
                        (IsBusyOrLocked(rc) ? std::string("another connection holds the database")
                                            : std::string(api.errmsg(db))));
  };
  Statements_.Clear();
  // Coordinated writers wait for their turn, and readers in the rollback journal for the end,
  // as for a write transaction; whoever meets the replaced file afterwards is refused by it.
  const bool takesTurn = TakesWriteLockAtBegin();
  // Kept: a reopen that fails gives the connection's token back before the word is released.
  const std::uint32_t token = Token_.Value();
  if (takesTurn) static_cast<void>(Sync_.ClaimOwner(token));
  const common::TScopeExit release([&] {
    if (takesTurn) Sync_.ReleaseOwner(token);
  });
  // Opened before the rename: afterwards the old file has no name to open it by.
  platform::TRetiredFile retired = platform::TRetiredFile::Open(ConnectedName8_);
  try {
    if (!retired.IsOpen()) RaiseKeyChangeError(retired.Error());
    // The exclusive lock taken below is kept until the connection closes, after the rename.
    require(api.exec(db, "PRAGMA main.locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr),
            "the database cannot be locked");
    if (writeAheadLog) {
      // Out of the log, everything is in the file itself and nothing beside it is shared with
      // the copy, whose log and index go by the same names. Leaving the log needs the file to
      // itself.
      const int rc = RunWhileBusy(api, db, "PRAGMA main.journal_mode = DELETE", kLeaveLogBound);
      if (IsBusyOrLocked(rc)) {
        RaiseKeyChangeError(
            "other connections have the database open; in write-ahead logging the key is "
            "changed only while no other connection has the file open");
      }
      require(rc, "the database cannot leave write-ahead logging");
    }
    platform::TOutputFile output =
        platform::TOutputFile::Open(ConnectedName8_, platform::TOutputFile::TAccess::OwnerOnly);
    if (!output.IsOpen()) RaiseKeyChangeError(output.Error());
    const std::string copy8 = output.NewFilePath();
    if (copy8.empty()) RaiseKeyChangeError("the database is not a regular file");
    require(RunWithTexts(api, db, "ATTACH DATABASE ?1 AS tamsora_rekeyed KEY ?2", {copy8, newKey}),
            "the new copy cannot be attached");
    bool attached = true;
    const common::TScopeExit detach([&] {
      if (attached) api.exec(db, "DETACH DATABASE tamsora_rekeyed", nullptr, nullptr, nullptr);
    });
    if (!newKey.empty()) ApplyCipherSettings(api, db, Cipher_, kCopySchema);
    require(RunWhileBusy(api, db, "BEGIN EXCLUSIVE TRANSACTION"), "the database cannot be locked");
    {
      const common::TScopeExit rollback([&] {
        if (api.get_autocommit(db) == 0) api.exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      });
      require(api.exec(db, "SELECT sqlcipher_export('tamsora_rekeyed')", nullptr, nullptr, nullptr),
              "the copy cannot be written");
      // The export copies schema and rows; the header's numbers that programs keep are copied
      // here.
      for (const char* pragma : {"user_version", "application_id"}) {
        const std::string value = ReadPragma(api, db, pragma).value_or("0");
        const std::string sql = std::string("PRAGMA ") + kCopySchema + "." + pragma + " = " +
                                std::to_string(std::stoll(value));
        require(api.exec(db, sql.c_str(), nullptr, nullptr, nullptr), "the copy cannot be written");
      }
      require(api.exec(db, "COMMIT", nullptr, nullptr, nullptr), "the copy cannot be written");
    }
    if (writeAheadLog) {
      require(api.exec(db, "PRAGMA tamsora_rekeyed.journal_mode = WAL", nullptr, nullptr, nullptr),
              "the copy cannot be put into write-ahead logging");
      if (!common::TextEqualsNoCase(
              ReadPragma(api, db, std::string(kCopySchema) + ".journal_mode").value_or(""),
              "wal")) {
        RaiseKeyChangeError("the copy cannot be put into write-ahead logging");
      }
    }
    attached = false;
    // Closed before the rename: the output's own descriptor would otherwise release the
    // engine's locks on the copy when it closes.
    require(api.exec(db, "DETACH DATABASE tamsora_rekeyed", nullptr, nullptr, nullptr),
            "the copy cannot be closed");
    // Synced, renamed over the file, and the folder synced: from here the name is the copy's.
    if (!output.Commit()) RaiseKeyChangeError(output.Error());
  } catch (...) {
    // The file stays as it was, used under the old key in its own journal mode again; a failed
    // reopen closes the provider, and the first failure is the one reported.
    try {
      ReopenConnection();
    } catch (...) {
    }
    throw;
  }
  Password_ = newKey;
  // The old file is spoiled while this connection still holds it exclusively: a connection that
  // still has it open reads its first page again at its next statement and is refused.
  const bool spoiled = retired.SpoilHeader(kSpoiledBytes);
  ReopenConnection();
  if (!spoiled) {
    throw ESqliteException::Create(
        0, "ChangeKey changed the key, but the file it replaced could not be made unreadable (" +
               retired.Error() + "): connections that still have it open may go on using it");
  }
}

void TSQLiteDataProvider::ReopenConnection() {
  const TSQLiteApi& api = Library_.Api();
  Statements_.Clear();
  DBHandle_.reset();
  try {
    sqlite3* db = nullptr;
    const int result = OpenEngineConnection(ConnectedName8_, db);
    DBHandle_ = TConnection(db, TConnectionCloser{&api});
    if (result != kSQLiteOk) {
      throw ESqliteException::CreateFmt(
          0, "Failed to open database \"%s\" : %d-%s",
          {DataBaseFile_, result, db != nullptr ? api.errmsg(db) : "unknown error"});
    }
    ApplyJournalMode();
  } catch (...) {
    DropConnection();
    SetActiveFlag(false);
    throw;
  }
}

}  // namespace tamsora::sqlite
