// The SQLite engine as a loaded library: one table of typed function pointers for the entry
// points the provider binds by name, and the library object that loads a file, binds the table
// in order and releases the file again. The engine's own header is never included; its handles
// are opaque here. A TSQLiteLibrary is used by one thread at a time (a provider loads and
// unloads before it takes its lock); the bound table may be called from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dynamic_library.h"
#include "platform/status.h"

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_backup;

namespace tamsora::sqlite {

// Result codes the provider acts on.
inline constexpr int kSQLiteOk = 0;
inline constexpr int kSQLiteBusy = 5;
inline constexpr int kSQLiteLocked = 6;
inline constexpr int kSQLiteTooBig = 18;
inline constexpr int kSQLiteRow = 100;
inline constexpr int kSQLiteDone = 101;
// Whether result says that another connection holds what the call needs (busy or locked).
[[nodiscard]] constexpr bool IsBusyOrLocked(int result) {
  return result == kSQLiteBusy || result == kSQLiteLocked;
}
// Extended code of a read-only connection that found a journal it would have to roll back.
inline constexpr int kSQLiteReadOnlyRollback = 8 | (3 << 8);
// Open flags for sqlite3_open_v2.
inline constexpr int kSQLiteOpenReadOnly = 0x1;
inline constexpr int kSQLiteOpenReadWrite = 0x2;
inline constexpr int kSQLiteOpenCreate = 0x4;
// The connection has no mutex of its own: its user serialises every call on it.
inline constexpr int kSQLiteOpenNoMutex = 0x8000;

// The entry points in binding order, with the signatures of the published C interface. Members
// are named after the export without its "sqlite3_" prefix.
struct TSQLiteApi {
  using Callback = int (*)(void*, int, char**, char**);
  using Destructor = void (*)(void*);

  int (*open)(const char* fileName, sqlite3** db);
  int (*open_v2)(const char* fileName, sqlite3** db, int flags, const char* vfs);
  int (*close)(sqlite3* db);
  int (*exec)(sqlite3* db, const char* sql, Callback callback, void* arg, char** errmsg);
  const char* (*libversion)();
  const char* (*errmsg)(sqlite3* db);
  int (*errcode)(sqlite3* db);
  void (*free)(void* block);
  int (*get_table)(sqlite3* db, const char* sql, char*** result, int* rows, int* columns,
                   char** errmsg);
  void (*free_table)(char** result);
  int (*complete)(const char* sql);
  std::int64_t (*last_insert_rowid)(sqlite3* db);
  void (*interrupt)(sqlite3* db);
  int (*busy_handler)(sqlite3* db, int (*handler)(void*, int), void* arg);
  int (*busy_timeout)(sqlite3* db, int milliseconds);
  int (*changes)(sqlite3* db);
  int (*total_changes)(sqlite3* db);
  int (*prepare)(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** stmt, const char** tail);
  int (*prepare_v2)(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** stmt,
                    const char** tail);
  int (*column_count)(sqlite3_stmt* stmt);
  const char* (*column_name)(sqlite3_stmt* stmt, int column);
  const char* (*column_decltype)(sqlite3_stmt* stmt, int column);
  int (*step)(sqlite3_stmt* stmt);
  int (*data_count)(sqlite3_stmt* stmt);
  const void* (*column_blob)(sqlite3_stmt* stmt, int column);
  int (*column_bytes)(sqlite3_stmt* stmt, int column);
  double (*column_double)(sqlite3_stmt* stmt, int column);
  int (*column_int)(sqlite3_stmt* stmt, int column);
  const unsigned char* (*column_text)(sqlite3_stmt* stmt, int column);
  int (*column_type)(sqlite3_stmt* stmt, int column);
  std::int64_t (*column_int64)(sqlite3_stmt* stmt, int column);
  int (*finalize)(sqlite3_stmt* stmt);
  int (*reset)(sqlite3_stmt* stmt);
  int (*stmt_readonly)(sqlite3_stmt* stmt);
  int (*key)(sqlite3* db, const void* key, int bytes);
  int (*rekey)(sqlite3* db, const void* key, int bytes);
  int (*bind_blob)(sqlite3_stmt* stmt, int index, const void* data, int bytes, Destructor done);
  int (*bind_text)(sqlite3_stmt* stmt, int index, const char* text, int bytes, Destructor done);
  int (*bind_double)(sqlite3_stmt* stmt, int index, double value);
  int (*bind_int)(sqlite3_stmt* stmt, int index, int value);
  int (*bind_int64)(sqlite3_stmt* stmt, int index, std::int64_t value);
  int (*bind_null)(sqlite3_stmt* stmt, int index);
  int (*bind_parameter_index)(sqlite3_stmt* stmt, const char* name);
  // Statements with parameters and reused statements.
  int (*bind_parameter_count)(sqlite3_stmt* stmt);
  int (*clear_bindings)(sqlite3_stmt* stmt);
  // Not 0 while the connection has no open transaction (the engine may end one by itself, for
  // example after a disk-full or I/O error).
  int (*get_autocommit)(sqlite3* db);
  // Optional entry points: nil when the library does not export them (a load still succeeds).
  // The online backup interface, used by the provider's Backup.
  sqlite3_backup* (*backup_init)(sqlite3* target, const char* targetName, sqlite3* source,
                                 const char* sourceName);
  int (*backup_step)(sqlite3_backup* backup, int pages);
  int (*backup_finish)(sqlite3_backup* backup);
  int (*backup_remaining)(sqlite3_backup* backup);
};

// The destructor argument of sqlite3_bind_text and _blob that has the engine copy the bytes.
inline const TSQLiteApi::Destructor kSQLiteTransient =
    reinterpret_cast<TSQLiteApi::Destructor>(static_cast<std::intptr_t>(-1));

// The destructor argument of sqlite3_bind_text and _blob that has the engine use the bytes where
// they are: they must stay valid until the binding is cleared or replaced.
inline constexpr TSQLiteApi::Destructor kSQLiteStatic = nullptr;

// The number of entry points a load binds (the optional ones included).
inline constexpr int kSQLiteEntryPointCount = 50;
static_assert(sizeof(TSQLiteApi) == kSQLiteEntryPointCount * sizeof(void (*)()),
              "one slot per entry point, nothing else");

// Whether a load insists on the key entry points (sqlite3_key, sqlite3_rekey) of an
// encryption-enabled build, or also binds a plain build, whose key slots then stay nil.
enum class TKeyFunctions : std::uint8_t { Required, Optional };

class TSQLiteLibrary {
 public:
  TSQLiteLibrary() = default;
  // Releases the library if it is still loaded (failures ignored).
  ~TSQLiteLibrary() = default;
  TSQLiteLibrary(const TSQLiteLibrary&) = delete;
  TSQLiteLibrary& operator=(const TSQLiteLibrary&) = delete;
  TSQLiteLibrary(TSQLiteLibrary&&) = delete;
  TSQLiteLibrary& operator=(TSQLiteLibrary&&) = delete;

  // Loads and binds the library named libName if no library is bound yet; succeeds when one is
  // bound (also when it is the one of an earlier load). With TKeyFunctions::Optional a library
  // without the key entry points binds too (HasKeyFunctions() then says false); a library bound
  // so is released when a later call requires them, and that call loads again. The library is found
  // by common::ResolveLibraryName(libName), never in the working directory: a bare name by the
  // system loader's search, a name with a folder as a file; the default name "SQLite3.dll" is
  // first looked for in the application directory. A name that does not resolve, a missing
  // file, a file that does not load and a file lacking any of the entries fail, and a library
  // that lacked an entry is released at once, so the next call tries the whole load again.
  // Raises nothing. A failure says why, for a person to act on: the missing file, the loader's
  // own text, or the missing entry point (with the hint that an encryption-enabled build is
  // needed when it is one of the key entry points).
  platform::TStatus Load(const std::string& libName,
                         TKeyFunctions keys = TKeyFunctions::Required) noexcept;

  // Releases the library. Succeeds when none was loaded or the release succeeded; fails with the
  // loader's text when the release failed (the library then stays loaded and bound).
  platform::TStatus Unload() noexcept;

  bool IsLoaded() const { return Bound_; }
  // Whether the bound library has both key entry points (Api().key and .rekey are set).
  // Precondition: IsLoaded().
  [[nodiscard]] bool HasKeyFunctions() const {
    return Api_.key != nullptr && Api_.rekey != nullptr;
  }

  // The bound table. Precondition: IsLoaded(). The reference lives as long as this object; the
  // addresses in it are valid until Unload().
  const TSQLiteApi& Api() const { return Api_; }

  // The extended result code of db's last error (sqlite3_extended_errcode, looked up on each
  // call: it is read on error paths only and is not one of the bound entry points); the primary
  // code (errcode) when the library does not export it. Precondition: IsLoaded().
  [[nodiscard]] int ExtendedErrorCode(sqlite3* db) const;

 private:
  platform::TDynamicLibrary Library_;
  TSQLiteApi Api_{};
  bool Bound_ = false;
};

}  // namespace tamsora::sqlite
