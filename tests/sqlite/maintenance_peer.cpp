// A provider in a process of its own for the maintenance tests (maintenance_test.cpp), which
// kill it or run it beside a backup. Started as
//   maintenance_peer <sqlite library> <database file> <write|rekey|read> [wal]
// (wal: the provider's JournalMode is WAL) it reads its keys from its input, one a line (never from
// its arguments): the database key (an empty line: none), and for rekey the new key. Then:
//   write  opens the file with SyncProcess (busy answers retried), creates its tables when
//          missing, prints "ready", and runs transactions one after another until it is killed
//          or its output is gone: transaction <n> inserts kBatchRows rows (txn = n) into batch
//          and sets the one row of last to n; "committed <n>" follows each commit, then a pause
//          of kPause.
//   rekey  opens the file, prints "ready", waits for a line "go", changes the key and prints
//          "changed" (it is meant to be killed on the way).
//   read   opens the file, prints "ready", and answers each line "count" with "rows <n>" (the
//          rows of table t) or "error <message>", until its input ends.
// A failure prints "error <message>" and ends with status 1.
#include <chrono>
#include <cstdint>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "common/interfaced_object.h"
#include "sqlite/sqlite_data_provider.h"

namespace {

using tamsora::IDataProvider;
using tamsora::InterfacePtr;
using tamsora::sqlite::TSQLiteDataProvider;

constexpr int kBatchRows = 10;
constexpr auto kPause = std::chrono::milliseconds(5);

std::string ReadKey() {
  std::string key;
  std::getline(std::cin, key);
  return key;
}

void Write(TSQLiteDataProvider& object, IDataProvider& provider) {
  object.SetSyncProcess(true);
  provider.SetActive(true);
  provider.ExecSQL("create table if not exists batch (txn integer, row integer, data blob)");
  provider.ExecSQL("create table if not exists last (n integer)");
  provider.ExecSQL("insert into last select 0 where not exists (select * from last)");
  std::int32_t next = provider.OpenSQL("select n + 1 from last")->GetField(0)->GetAsInteger();
  std::cout << "ready" << std::endl;
  for (; std::cout; ++next) {
    const std::string n = std::to_string(next);
    provider.BeginTransaction();
    for (int row = 0; row < kBatchRows; ++row) {
      provider.ExecSQL("insert into batch values (" + n + ", " + std::to_string(row) +
                       ", randomblob(500))");
    }
    provider.ExecSQL("update last set n = " + n);
    provider.CommitTransaction();
    std::cout << "committed " << n << std::endl;
    // A writer that pauses between its transactions, as a program does: one that begins the
    // next at once would keep the other connections' statements waiting for their turn.
    std::this_thread::sleep_for(kPause);
  }
}

void Rekey(TSQLiteDataProvider& object, IDataProvider& provider) {
  const std::string newKey = ReadKey();
  provider.SetActive(true);
  std::cout << "ready" << std::endl;
  std::string line;
  if (!std::getline(std::cin, line) || line != "go") return;
  object.ChangeKey(newKey);
  std::cout << "changed" << std::endl;
}

void Read(IDataProvider& provider) {
  provider.SetActive(true);
  std::cout << "ready" << std::endl;
  std::string line;
  while (std::getline(std::cin, line) && line == "count") {
    try {
      // Counted before anything is written: a failure prints its error line alone.
      const std::int32_t rows =
          provider.OpenSQL("select count(*) from t")->GetField(0)->GetAsInteger();
      std::cout << "rows " << rows << std::endl;
    } catch (const std::exception& error) {
      std::cout << "error " << error.what() << std::endl;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && !(argc == 5 && std::string_view(argv[4]) == "wal")) {
    std::cout << "error usage: maintenance_peer <library> <file> <write|rekey|read> [wal]"
              << std::endl;
    return 1;
  }
  try {
    auto* object = tamsora::common::NewObject<TSQLiteDataProvider>();
    const InterfacePtr<IDataProvider> provider(object);
    object->SetLibName(argv[1]);
    object->SetDataBaseFile(argv[2]);
    object->SetPassword(ReadKey());
    if (argc == 5) object->SetJournalMode(tamsora::sqlite::TJournalMode::WAL);
    const std::string mode = argv[3];
    if (mode == "write") {
      Write(*object, *provider);
    } else if (mode == "rekey") {
      Rekey(*object, *provider);
    } else if (mode == "read") {
      Read(*provider);
    } else {
      std::cout << "error unknown mode " << mode << std::endl;
      return 1;
    }
    return 0;
  } catch (const std::exception& error) {
    std::cout << "error " << error.what() << std::endl;
    return 1;
  }
}
