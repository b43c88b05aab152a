// The journal mode a provider keeps its database file in (its JournalMode property), and the
// step of the open that puts a connection's file into write-ahead logging. Delete is the
// engine's rollback journal, left exactly as the engine has it: nothing runs at open. WAL asks
// the engine for write-ahead logging, where readers read beside a writer; the engine may keep
// the file in its other mode (a read-only connection cannot convert a file that is not in WAL
// yet; a file system without shared memory cannot hold the log's index). Used under the
// provider's lock, on the connection being opened.
#pragma once

#include <cstdint>
#include <string>

#include "sqlite/sqlite_library.h"
#include "tamsora/type_info.h"

namespace tamsora::sqlite {

enum class TJournalMode : std::uint8_t { Delete, WAL };
TAMSORA_ENUM(TJournalMode, "Delete", "WAL")

// Runs "PRAGMA journal_mode=WAL" on db (which holds its key already). Converting a file needs
// it to itself for a moment: another connection in the way is waited for by the engine, at most
// waitMilliseconds, and db is left with the busy timeout busyTimeout (0: none) afterwards. Returns
// "" when the engine reports the file in WAL, otherwise why it is not, for a person to read: the
// engine's error, or the mode the engine kept ("delete", ...). Raises nothing.
[[nodiscard]] std::string ApplyWriteAheadLog(const TSQLiteApi& api, sqlite3* db,
                                             int waitMilliseconds, int busyTimeout);

// The engine opens the log (name8 + "-wal") and its index (name8 + "-shm") beside the database
// by name and follows a symbolic link there, writing through it into whatever file it names.
// Returns the first of the two names that is a symbolic link now ("" when neither is, and for
// the empty name of a temporary database). A link made after this check is not seen: keep
// databases in directories that only their users may write.
[[nodiscard]] std::string PlantedLogLink(const std::string& name8);

}  // namespace tamsora::sqlite
