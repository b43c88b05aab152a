// A provider in a process of its own, for the cross-process tests and the benchmark. Started as
//   sync_peer <sqlite library> <trace directory>
// it switches the diagnostic trace on (file <trace directory>/sync_peer_<pid>.log), prints
// "ready <trace file>", then reads one command per line and answers each with one line:
//   key <text>          the key (Password) of the providers opened after it  -> "ok"
//   journal <delete|wal>  the JournalMode of the providers opened after it -> "ok"
//   open <file> <0|1>   a new provider on file, SyncProcess as given, opened -> "ok <token>"
//   close               closes the provider                               -> "ok"
//   begin | commit | rollback   the provider's transaction operations     -> "ok"
//   exec <sql>          ExecSQL                                           -> "ok <start> <end>"
//   query <sql>         OpenSQL; the first column of the first row        -> "ok <text>" | "ok"
//   state               the provider's InTransaction flag                 -> "ok <0|1>"
//   limit <bytes>       every file this process writes limited to bytes   -> "ok"
// where <start> and <end> are the monotonic clock (shared by all processes of the machine) in
// nanoseconds around the call. A failure answers "error <message>". Ends at end of input.
#include <chrono>
#include <cstdint>
#include <exception>
#include <iostream>
#include <string>

#include "common/debug_log.h"
#include "common/interfaced_object.h"
#include "platform/file_size_limit.h"
#include "sqlite/sqlite_data_provider.h"

namespace {

using tamsora::IDataProvider;
using tamsora::IDataSet;
using tamsora::InterfacePtr;
using tamsora::sqlite::TJournalMode;
using tamsora::sqlite::TSQLiteDataProvider;

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The provider, kept alive by its interface reference, and the key and journal mode of the next
// open.
struct TPeerProvider {
  TSQLiteDataProvider* Object = nullptr;
  InterfacePtr<IDataProvider> Reference;
  std::string Key;
  TJournalMode JournalMode = TJournalMode::Delete;
};

std::string Run(const std::string& library, TPeerProvider& provider, const std::string& line) {
  const std::size_t blank = line.find(' ');
  const std::string command = line.substr(0, blank);
  const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
  if (command == "open") {
    const std::size_t split = rest.rfind(' ');
    provider.Reference = nullptr;
    provider.Object = tamsora::common::NewObject<TSQLiteDataProvider>();
    provider.Reference = InterfacePtr<IDataProvider>(provider.Object);
    provider.Object->SetLibName(library);
    provider.Object->SetDataBaseFile(rest.substr(0, split));
    provider.Object->SetSyncProcess(rest.substr(split + 1) == "1");
    provider.Object->SetPassword(provider.Key);
    provider.Object->SetJournalMode(provider.JournalMode);
    provider.Reference->SetActive(true);
    return "ok " + std::to_string(provider.Object->ConnectionToken());
  }
  if (command == "key") {
    provider.Key = rest;
    return "ok";
  }
  if (command == "journal") {
    provider.JournalMode = rest == "wal" ? TJournalMode::WAL : TJournalMode::Delete;
    return "ok";
  }
  if (command == "limit") {
    return tamsora::platform::LimitFileSize(std::stoull(rest)) ? "ok" : "error limit refused";
  }
  if (!provider.Reference) return "error no provider";
  if (command == "close") {
    provider.Reference->SetActive(false);
  } else if (command == "begin") {
    provider.Reference->BeginTransaction();
  } else if (command == "commit") {
    provider.Reference->CommitTransaction();
  } else if (command == "rollback") {
    provider.Reference->RollbackTransaction();
  } else if (command == "exec") {
    const std::int64_t start = Now();
    provider.Reference->ExecSQL(rest);
    return "ok " + std::to_string(start) + " " + std::to_string(Now());
  } else if (command == "state") {
    return provider.Reference->InTransaction() ? "ok 1" : "ok 0";
  } else if (command == "query") {
    const InterfacePtr<IDataSet> result = provider.Reference->OpenSQL(rest);
    if (result->IsEmpty() || result->GetFieldCount() == 0) return "ok";
    return "ok " + result->GetField(0)->GetAsString();
  } else {
    return "error unknown command " + command;
  }
  return "ok";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: sync_peer <sqlite library> <trace directory>\n";
    return 2;
  }
  auto options = tamsora::common::DebugLogOptions::FromProcess();
  options.Arguments = {"sync_peer", "-DEBUG"};
  options.ModuleDirectory = std::string(argv[2]) + "/";
  options.ModuleFileName = "sync_peer";
  tamsora::common::DebugLogStart(options);
  std::cout << "ready " << options.ModuleDirectory << "sync_peer_" << options.ProcessId << ".log"
            << std::endl;

  const std::string library = argv[1];
  TPeerProvider provider;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::string answer;
    try {
      answer = Run(library, provider, line);
    } catch (const std::exception& error) {
      answer = std::string("error ") + error.what();
    }
    std::cout << answer << std::endl;
  }
  provider.Reference = nullptr;
  tamsora::common::DebugLogEnd();
  return 0;
}
