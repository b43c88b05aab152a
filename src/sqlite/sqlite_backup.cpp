#include <chrono>
#include <climits>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "common/path_resolution.h"
#include "platform/output_file.h"
#include "runtime/code_page.h"
#include "sqlite/sqlite_data_provider.h"
#include "tamsora/sqlite_exception.h"

namespace tamsora::sqlite {

namespace {

// Pages copied per step: small enough that a step holds the source's read lock only briefly.
constexpr int kPagesPerStep = 256;
// Foreign writes that may restart the copy before the rest is copied in one step (which holds
// the read lock until it is done, so that the copy ends).
constexpr int kRestartsBeforeOneStep = 3;
// How long a source locked by a writer is waited for, in all.
constexpr auto kBusyBound = std::chrono::seconds(30);
constexpr auto kBusyPause = std::chrono::milliseconds(2);

[[noreturn]] void RaiseBackupError(const std::string& target, const std::string& reason) {
  throw ESqliteException::Create(0, "Backup to \"" + target + "\" failed: " + reason);
}

}  // namespace

void TSQLiteDataProvider::Backup(const std::string& targetFile) {
  // The lock is recursive: Password stays as it is for the whole copy.
  common::TXQLockGuard guard(ObjectLock());
  BackupKeyedWith(targetFile, Password_);
}

void TSQLiteDataProvider::Backup(const std::string& targetFile, const std::string& key) {
  BackupKeyedWith(targetFile, key);
}

void TSQLiteDataProvider::BackupKeyedWith(const std::string& targetFile,
                                          const std::string& copyKey) {
  try {
    common::TXQLockGuard guard(ObjectLock());
    RequireIdleConnection("Backup");
    const TSQLiteApi& api = Library_.Api();
    if (api.backup_init == nullptr || api.backup_step == nullptr || api.backup_finish == nullptr ||
        api.backup_remaining == nullptr) {
      RaiseBackupError(targetFile, "the SQLite library " + LibName_ +
                                       " has no online backup interface (sqlite3_backup_init)");
    }
    if (Password_.empty() != copyKey.empty()) {
      // The engine would write such a copy without complaint, and it opens with neither key.
      RaiseBackupError(targetFile,
                       "a copy of another kind than the database (encrypted from a plain file, "
                       "or plain from an encrypted one) is not made");
    }
    const std::string target8 = runtime::AnsiToUtf8(common::ResolvePath(targetFile));
    std::error_code missing;
    if (std::filesystem::equivalent(target8, ConnectedName8_, missing)) {
      RaiseBackupError(targetFile, "the target is the database itself");
    }
    platform::TOutputFile output =
        platform::TOutputFile::Open(target8, platform::TOutputFile::TAccess::OwnerOnly);
    if (!output.IsOpen()) RaiseBackupError(targetFile, output.Error());
    const std::string copy8 = output.NewFilePath();
    if (copy8.empty()) RaiseBackupError(targetFile, "the target is not a regular file");
    {
      sqlite3* raw = nullptr;
      const int opened =
          api.open_v2(copy8.c_str(), &raw, kSQLiteOpenReadWrite | kSQLiteOpenNoMutex, nullptr);
      const TConnection copy(raw, TConnectionCloser{&api});
      if (opened != kSQLiteOk) {
        RaiseBackupError(targetFile, raw != nullptr ? api.errmsg(raw) : "the copy did not open");
      }
      if (!copyKey.empty()) {
        api.key(raw, copyKey.data(), static_cast<int>(copyKey.size()));
        // The copy is encrypted as the provider's files are, so it opens with its settings.
        ApplyCipherSettings(api, raw, Cipher_);
      }
      WaitForForeignTransaction();
      sqlite3_backup* backup = api.backup_init(raw, "main", DBHandle_.get(), "main");
      if (backup == nullptr) RaiseBackupError(targetFile, api.errmsg(raw));
      const auto busyUntil = std::chrono::steady_clock::now() + kBusyBound;
      int restarts = 0;
      int remaining = INT_MAX;
      int rc = kSQLiteOk;
      for (;;) {
        rc = api.backup_step(backup, restarts < kRestartsBeforeOneStep ? kPagesPerStep : -1);
        if (rc == kSQLiteDone) break;
        if (rc == kSQLiteOk) {
          const int now = api.backup_remaining(backup);
          if (now > remaining) ++restarts;  // a foreign write made the copy start again
          remaining = now;
        } else if (IsBusyOrLocked(rc) && std::chrono::steady_clock::now() < busyUntil) {
          std::this_thread::sleep_for(kBusyPause);
        } else {
          break;
        }
      }
      // Finishing sets the copy's error state from the last step.
      api.backup_finish(backup);
      if (rc != kSQLiteDone) {
        RaiseBackupError(targetFile, IsBusyOrLocked(rc)
                                         ? std::string("the database stayed locked by a writer")
                                         : std::string(api.errmsg(raw)));
      }
    }  // the copy's connection is closed before the rename
    if (!output.Commit()) RaiseBackupError(targetFile, output.Error());
  } catch (...) {
    LogCurrentException({});
    throw;
  }
}

}  // namespace tamsora::sqlite
