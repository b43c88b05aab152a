#include "sqlite/sqlite_library.h"

#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "common/path_resolution.h"
#include "common/string_utils.h"

namespace tamsora::sqlite {

namespace {

// The first entry point a bind found missing (nil while none was); one load at a time.
thread_local const char* MissingEntry = nullptr;

// Stores the address of the export name in slot; false when the library does not export it.
template <class Function>
bool Bind(const platform::TDynamicLibrary& library, const char* name, Function& slot) {
  // On a missing name slot keeps its earlier value, and the name is noted for the message Load
  // composes.
  void* address = library.Symbol(name);
  if (address == nullptr) {
    MissingEntry = name;
    return false;
  }
  static_assert(sizeof slot == sizeof address);
  // Copies the address bytewise, since standard C++ does not guarantee a cast from an object
  // pointer to a function pointer; the assertion makes sure both have the same size.
  std::memcpy(&slot, &address, sizeof slot);
  return true;
}

// Stores the address of the export name in slot, or nil when the library does not export it.
template <class Function>
void BindOptional(const platform::TDynamicLibrary& library, const char* name, Function& slot) {
  slot = nullptr;
  if (void* address = library.Symbol(name)) {
    static_assert(sizeof slot == sizeof address);
    std::memcpy(&slot, &address, sizeof slot);
  }
}

// The optional entry points; a library may lack any of them.
void BindOptionalEntries(const platform::TDynamicLibrary& library, TSQLiteApi& api) {
  BindOptional(library, "sqlite3_backup_init", api.backup_init);
  BindOptional(library, "sqlite3_backup_step", api.backup_step);
  BindOptional(library, "sqlite3_backup_finish", api.backup_finish);
  BindOptional(library, "sqlite3_backup_remaining", api.backup_remaining);
}

// As Bind for a key entry point; when keys are not required, a missing one leaves slot nil and
// counts as bound.
template <class Function>
bool BindKeyEntry(const platform::TDynamicLibrary& library, const char* name, Function& slot,
                  TKeyFunctions keys) {
  if (keys == TKeyFunctions::Required) return Bind(library, name, slot);
  BindOptional(library, name, slot);
  return true;
}

// Binds every entry point in table order, stopping at the first one that is missing.
bool BindAll(const platform::TDynamicLibrary& library, TSQLiteApi& api, TKeyFunctions keys) {
  return Bind(library, "sqlite3_open", api.open) && Bind(library, "sqlite3_open_v2", api.open_v2) &&
         Bind(library, "sqlite3_close", api.close) && Bind(library, "sqlite3_exec", api.exec) &&
         Bind(library, "sqlite3_libversion", api.libversion) &&
         Bind(library, "sqlite3_errmsg", api.errmsg) &&
         Bind(library, "sqlite3_errcode", api.errcode) && Bind(library, "sqlite3_free", api.free) &&
         Bind(library, "sqlite3_get_table", api.get_table) &&
         Bind(library, "sqlite3_free_table", api.free_table) &&
         Bind(library, "sqlite3_complete", api.complete) &&
         Bind(library, "sqlite3_last_insert_rowid", api.last_insert_rowid) &&
         Bind(library, "sqlite3_interrupt", api.interrupt) &&
         Bind(library, "sqlite3_busy_handler", api.busy_handler) &&
         Bind(library, "sqlite3_busy_timeout", api.busy_timeout) &&
         Bind(library, "sqlite3_changes", api.changes) &&
         Bind(library, "sqlite3_total_changes", api.total_changes) &&
         Bind(library, "sqlite3_prepare", api.prepare) &&
         Bind(library, "sqlite3_prepare_v2", api.prepare_v2) &&
         Bind(library, "sqlite3_column_count", api.column_count) &&
         Bind(library, "sqlite3_column_name", api.column_name) &&
         Bind(library, "sqlite3_column_decltype", api.column_decltype) &&
         Bind(library, "sqlite3_step", api.step) &&
         Bind(library, "sqlite3_data_count", api.data_count) &&
         Bind(library, "sqlite3_column_blob", api.column_blob) &&
         Bind(library, "sqlite3_column_bytes", api.column_bytes) &&
         Bind(library, "sqlite3_column_double", api.column_double) &&
         Bind(library, "sqlite3_column_int", api.column_int) &&
         Bind(library, "sqlite3_column_text", api.column_text) &&
         Bind(library, "sqlite3_column_type", api.column_type) &&
         Bind(library, "sqlite3_column_int64", api.column_int64) &&
         Bind(library, "sqlite3_finalize", api.finalize) &&
         Bind(library, "sqlite3_reset", api.reset) &&
         Bind(library, "sqlite3_stmt_readonly", api.stmt_readonly) &&
         BindKeyEntry(library, "sqlite3_key", api.key, keys) &&
         BindKeyEntry(library, "sqlite3_rekey", api.rekey, keys) &&
         Bind(library, "sqlite3_bind_blob", api.bind_blob) &&
         Bind(library, "sqlite3_bind_text", api.bind_text) &&
         Bind(library, "sqlite3_bind_double", api.bind_double) &&
         Bind(library, "sqlite3_bind_int", api.bind_int) &&
         Bind(library, "sqlite3_bind_int64", api.bind_int64) &&
         Bind(library, "sqlite3_bind_null", api.bind_null) &&
         Bind(library, "sqlite3_bind_parameter_index", api.bind_parameter_index) &&
         Bind(library, "sqlite3_bind_parameter_count", api.bind_parameter_count) &&
         Bind(library, "sqlite3_clear_bindings", api.clear_bindings) &&
         Bind(library, "sqlite3_get_autocommit", api.get_autocommit);
}

// The provider's default LibName: the name its library has beside the host application on the
// platform it comes from. No system library has that name, so it is first looked for in the
// application directory (never in the working directory).
constexpr std::string_view kDefaultLibraryName = "SQLite3.dll";

// Loads the library libName names (common::ResolveLibraryName; the default name is looked for
// in the application directory first) into library; file is what was loaded. A failure names
// where the library was looked for.
platform::TStatus LoadNamedLibrary(platform::TDynamicLibrary& library, const std::string& libName,
                                   std::string& file) {
  std::error_code missing;
  const bool isDefault = common::TextEqualsNoCase(libName, kDefaultLibraryName);
  const std::string beside = isDefault ? common::ApplicationDirectoryFile(libName) : "";
  if (!beside.empty() && std::filesystem::exists(beside, missing)) {
    file = beside;
  } else {
    const common::TLibraryName name = common::ResolveLibraryName(libName);
    if (!name.Error.empty()) return platform::TStatus::Failure(name.Error);
    file = name.Name;
    if (name.SystemSearch) {
      platform::TStatus loaded = library.LoadSystemLibrary(file);
      if (loaded || !isDefault) return loaded;
      return platform::TStatus::Failure(
          "no such file: " +
          (beside.empty() ? libName + " (no application directory to look in)" : beside) + "; " +
          loaded.Message());
    }
    if (!std::filesystem::exists(file, missing)) {
      return platform::TStatus::Failure("no such file: " + file);
    }
  }
  return library.Load(file);
}

}  // namespace

platform::TStatus TSQLiteLibrary::Load(const std::string& libName, TKeyFunctions keys) noexcept {
  if (Bound_ && (keys == TKeyFunctions::Optional || HasKeyFunctions())) return {};
  // A library bound without its key functions is given up once they are required, and the
  // whole load is tried again (and fails for that library with the reason why).
  if (Bound_ && !Unload()) {
    return platform::TStatus::Failure(
        "the library bound without the key functions could not be released");
  }
  try {
    std::string file;
    if (platform::TStatus loaded = LoadNamedLibrary(Library_, libName, file); !loaded) {
      return loaded;
    }
    MissingEntry = nullptr;
    if (!BindAll(Library_, Api_, keys)) {
      const std::string missing = MissingEntry != nullptr ? MissingEntry : "?";
      std::string error = file + " does not export " + missing;
      if (missing == "sqlite3_key" || missing == "sqlite3_rekey") {
        error += ": an encryption-enabled SQLite build (such as SQLCipher) is needed";
      }
      (void)Library_.Unload();
      return platform::TStatus::Failure(std::move(error));
    }
    BindOptionalEntries(Library_, Api_);
    Bound_ = true;
    return {};
  } catch (...) {
    // A failing lookup while resolving the name counts as a failed load.
    return platform::TStatus::Failure("the library name could not be resolved");
  }
}

platform::TStatus TSQLiteLibrary::Unload() noexcept {
  if (!Library_.IsLoaded()) return {};
  if (platform::TStatus released = Library_.Unload(); !released) return released;
  Bound_ = false;
  return {};
}

int TSQLiteLibrary::ExtendedErrorCode(sqlite3* db) const {
  using TExtendedErrcode = int (*)(sqlite3*);
  TExtendedErrcode extended = nullptr;
  // Looked up at each call and not kept. Without the export, the code from errcode is returned
  // instead; that call goes through the table, so the library has to be bound.
  if (!Bind(Library_, "sqlite3_extended_errcode", extended)) return Api_.errcode(db);
  return extended(db);
}

}  // namespace tamsora::sqlite
