// Maintenance of a provider's open database file: the engine's integrity check, an online
// backup to another file and a change of the file's key.
//
// A provider that can do them answers QueryInterface(IDatabaseMaintenance::IID) on any of its
// interfaces; the SQLite provider does, the PostgreSQL provider does not (its server has tools
// of its own). Each method needs the provider open with no transaction of its own open, and
// raises the provider's exception (ESqliteException) when that is not so or the engine fails,
// after reporting the failure to the provider's Log. No key ever appears in a message or a log
// call. The methods share the provider's lock: any thread may call them, one runs at a time
// with the provider's statements.
#pragma once

#include <string>
#include <vector>

#include "tamsora/interface.h"

namespace tamsora {

struct IDatabaseMaintenance : IXQInterface {
  static constexpr TGUID IID = iid::IDatabaseMaintenance;
  // The engine's integrity check: the lines it reports (at most 100), {"ok"} for a sound file.
  // A file damaged so badly that the check cannot run raises the engine's "malformed" error.
  [[nodiscard]] virtual std::vector<std::string> IntegrityCheck() = 0;  // 7
  // Copies the database to targetFile while other connections keep reading and writing; the
  // copy is keyed with the provider's key (Password). targetFile keeps its old content until
  // the complete copy replaces it; a file is never written in part.
  virtual void Backup(const std::string& targetFile) = 0;  // 8
  // As Backup, the copy keyed with key instead. A copy of another kind than the database (a key
  // for a plain file's copy, "" for an encrypted file's) is refused.
  virtual void Backup(const std::string& targetFile, const std::string& key) = 0;  // 9
  // Gives the file newKey ("": no encryption), which becomes the provider's Password: one key
  // into another in place in the rollback journal; encrypting a plain file, decrypting, and
  // every change in write-ahead logging through a newly keyed copy renamed over the file (the
  // provider's connection is then opened again on it). A crash at any point leaves the file
  // under the old key or the new one. Other connections that still have the file open, in this
  // process or another, fail at their next statement with "file is not a database"
  // ("unsupported file format" for one without a key); opening the file again reaches the new
  // one. In write-ahead logging the change is refused while any other connection has the file
  // open. docs/multi-process.md states the contract in full.
  virtual void ChangeKey(const std::string& newKey) = 0;  // 10

 protected:
  ~IDatabaseMaintenance() = default;
};

}  // namespace tamsora
