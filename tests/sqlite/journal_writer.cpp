// A writer in a process of its own, for the tests that kill a writer with SIGKILL. Started as
//   journal_writer <sqlite library> <database file> <key> <commit|hold> [delete|wal]
// it opens a provider on the file with the key (read/write, in the journal mode given, the
// rollback journal by default; a page cache of eight pages), creates its tables when missing and
// prints "ready <next transaction number>". Then:
//   commit  runs transactions one after another, each numbered one more than the last in the
//           file, and prints "committed <number>" after each commit returned; it stops after
//           kMaxTransactions or when its output is gone.
//   hold    begins one transaction, changes rows, prints "inside <number>" and waits for its
//           input to end (it is meant to be killed there).
// A failure prints "error <message>" and ends with status 1.
//
// Each transaction <n> inserts kBatchRows rows (txn = n) into batch, and sets every one of the
// kLedgerRows rows of ledger to v = n with new data; the tests check that after any kill the
// file holds batches 1..m complete, no other, and every ledger row at v = m.
#include <cstdint>
#include <exception>
#include <iostream>
#include <string>

#include "common/interfaced_object.h"
#include "sqlite/sqlite_data_provider.h"

namespace {

using tamsora::IDataProvider;
using tamsora::InterfacePtr;
using tamsora::sqlite::TJournalMode;
using tamsora::sqlite::TSQLiteDataProvider;

constexpr int kBatchRows = 20;
constexpr int kLedgerRows = 40;
constexpr int kMaxTransactions = 100000;

void Transaction(IDataProvider& provider, std::int32_t number) {
  const std::string n = std::to_string(number);
  for (int row = 0; row < kBatchRows; ++row) {
    provider.ExecSQL("insert into batch values (" + n + ", " + std::to_string(row) +
                     ", randomblob(300))");
  }
  provider.ExecSQL("update ledger set v = " + n + ", data = randomblob(1000)");
}

int Run(const std::string& library, const std::string& file, const std::string& key,
        const std::string& mode, TJournalMode journalMode) {
  auto* object = tamsora::common::NewObject<TSQLiteDataProvider>();
  const InterfacePtr<IDataProvider> provider(object);
  object->SetLibName(library);
  object->SetDataBaseFile(file);
  object->SetPassword(key);
  object->SetJournalMode(journalMode);
  provider->SetActive(true);
  // A page cache this small spills changed pages into the file before the commit, so that a kill
  // inside a transaction leaves a file that only its journal can restore.
  provider->ExecSQL("pragma cache_size = 8");
  provider->ExecSQL("create table if not exists batch (txn integer, row integer, data blob)");
  provider->ExecSQL(
      "create table if not exists ledger (id integer primary key, v integer, data blob)");
  for (int id = 0; id < kLedgerRows; ++id) {
    provider->ExecSQL("insert or ignore into ledger values (" + std::to_string(id) + ", 0, null)");
  }
  std::int32_t next =
      provider->OpenSQL("select coalesce(max(txn), 0) + 1 from batch")->GetField(0)->GetAsInteger();
  std::cout << "ready " << next << std::endl;

  if (mode == "hold") {
    provider->BeginTransaction();
    Transaction(*provider, next);
    std::cout << "inside " << next << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
  }
  for (int count = 0; count < kMaxTransactions && std::cout; ++count, ++next) {
    provider->BeginTransaction();
    Transaction(*provider, next);
    provider->CommitTransaction();
    std::cout << "committed " << next << std::endl;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::cerr << "usage: journal_writer <sqlite library> <database file> <key> <commit|hold> "
                 "[delete|wal]\n";
    return 2;
  }
  const TJournalMode journalMode =
      argc == 6 && std::string(argv[5]) == "wal" ? TJournalMode::WAL : TJournalMode::Delete;
  try {
    return Run(argv[1], argv[2], argv[3], argv[4], journalMode);
  } catch (const std::exception& error) {
    std::cout << "error " << error.what() << std::endl;
    return 1;
  }
}
