// Helpers of the cross-process coordination tests: the diagnostic trace switched on into a file
// of the test's own, and that file read back as its messages.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/debug_log.h"
#include "common/interfaced_object.h"
#include "sqlite/sqlite_data_provider.h"
#include "support/test_support.h"

namespace tamsora::test {

// A provider of this process on file (SQLCipher, SyncProcess as given), opened, kept alive by
// its interface reference.
struct TTestProvider {
  TTestProvider(const std::string& file, bool syncProcess)
      : Object(common::NewObject<sqlite::TSQLiteDataProvider>()), Reference(Object) {
    Object->SetLibName(kSqlCipherLibrary);
    Object->SetDataBaseFile(file);
    Object->SetSyncProcess(syncProcess);
    Reference->SetActive(true);
  }
  IDataProvider* operator->() const { return Reference.Get(); }
  // The first column of the first row of sql ("" for no row).
  std::string Query(const std::string& sql) const {
    const InterfacePtr<IDataSet> result = Reference->OpenSQL(sql);
    return result->IsEmpty() ? std::string() : result->GetField(0)->GetAsString();
  }

  sqlite::TSQLiteDataProvider* Object;
  InterfacePtr<IDataProvider> Reference;
};

// The diagnostic form of a token: signed 32-bit decimal.
inline std::string TokenText(std::uint32_t token) {
  return std::to_string(static_cast<std::int32_t>(token));
}

// The messages of a trace file, in order, without their timestamps and line ends.
inline std::vector<std::string> TraceMessages(const std::string& file) {
  std::ifstream stream(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(stream)),
                         std::istreambuf_iterator<char>());
  std::vector<std::string> messages;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    const std::size_t body = line.find("]  ");
    messages.emplace_back(body == std::string_view::npos ? line : line.substr(body + 3));
    start = end + 2;
  }
  return messages;
}

// Switches the trace on, written to directory + "/" + stem + "_" + pid + ".log", until
// destruction. The trace is process-wide: one TTraceOn at a time.
class TTraceOn {
 public:
  TTraceOn(const std::string& directory, const std::string& stem) {
    common::DebugLogOptions options = common::DebugLogOptions::FromProcess();
    options.Arguments = {stem, "-DEBUG"};
    options.ModuleDirectory = directory + "/";
    options.ModuleFileName = stem;
    File_ = options.ModuleDirectory + stem + "_" + std::to_string(options.ProcessId) + ".log";
    common::DebugLogStart(options);
  }
  ~TTraceOn() { common::DebugLogEnd(); }
  TTraceOn(const TTraceOn&) = delete;
  TTraceOn& operator=(const TTraceOn&) = delete;

  const std::string& File() const { return File_; }
  // The messages written since the start line.
  std::vector<std::string> Messages() const {
    std::vector<std::string> messages = TraceMessages(File_);
    if (!messages.empty() && messages.front().starts_with("Process begin;")) {
      messages.erase(messages.begin());
    }
    return messages;
  }

 private:
  std::string File_;
};

// A database-like name of its own for each call, so parallel test runs never share objects.
inline std::string UniqueSyncName(std::string_view stem) {
  static std::mt19937_64 generator{std::random_device{}()};
  return "/tmp/tamsora-sync-test-" + std::to_string(generator()) + "-" + std::string(stem);
}

}  // namespace tamsora::test
