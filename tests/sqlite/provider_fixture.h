// Shared by the provider tests: a log sink that records every call as one line of text, and a
// fixture with one SQLite provider on a fresh database file in its own temporary directory,
// loading the real SQLCipher library. The sink is thread-safe; the fixture serves one test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "common/interfaced_object.h"
#include "sqlite/sqlite_data_provider.h"
#include "support/test_support.h"
#include "tamsora/data_provider.h"

namespace tamsora::sqlite::test {

// Lines: "Open", "Close", "SQL <sql>", "Proc <name>", "Transaction <action>",
// "Error <code> <message> | <sql>". Each call also records its Sender.
class TRecordingLog : public common::TXQImplements<common::TXQInterfacedObject, IDBLog> {
 public:
  std::int32_t GetLogLevel() override { return 0; }
  void SetLogLevel(std::int32_t) override {}
  void LogError(IXQInterface* sender, std::int32_t errorCode, const std::string& msg,
                const std::string& sql) override {
    Add(sender, "Error " + std::to_string(errorCode) + " " + msg + " | " + sql);
  }
  void LogOpen(IXQInterface* sender) override { Add(sender, "Open"); }
  void LogClose(IXQInterface* sender) override { Add(sender, "Close"); }
  void LogSQL(IXQInterface* sender, const std::string& sql) override { Add(sender, "SQL " + sql); }
  void LogStoredProc(IXQInterface* sender, const std::string& procName) override {
    Add(sender, "Proc " + procName);
  }
  void LogTransaction(IXQInterface* sender, std::uint8_t action) override {
    Add(sender, "Transaction " + std::to_string(action));
  }

  // The lines recorded so far; Clear forgets them.
  std::vector<std::string> Lines() const {
    std::scoped_lock guard(Mutex_);
    return Lines_;
  }
  void Clear() {
    std::scoped_lock guard(Mutex_);
    Lines_.clear();
  }
  // The objects behind every Sender seen (one entry per call).
  std::vector<TObject*> Senders() const {
    std::scoped_lock guard(Mutex_);
    return Senders_;
  }
  // The class name each Sender reported when its call was made.
  std::vector<std::string> SenderClasses() const {
    std::scoped_lock guard(Mutex_);
    return SenderClasses_;
  }

 protected:
  TRecordingLog() = default;

 private:
  void Add(IXQInterface* sender, std::string line) {
    std::scoped_lock guard(Mutex_);
    Lines_.push_back(std::move(line));
    Senders_.push_back(sender != nullptr ? sender->GetObject() : nullptr);
    SenderClasses_.push_back(sender != nullptr ? sender->GetClassName() : std::string());
  }

  mutable std::mutex Mutex_;
  std::vector<std::string> Lines_;
  std::vector<TObject*> Senders_;
  std::vector<std::string> SenderClasses_;
};

// A new provider on the SQLCipher library, unopened, with no file set.
inline InterfacePtr<IDataProvider> NewProvider() {
  auto* object = common::NewObject<TSQLiteDataProvider>();
  InterfacePtr<IDataProvider> provider(static_cast<IDataProvider*>(object));
  object->SetLibName(tamsora::test::kSqlCipherLibrary);
  return provider;
}

inline TSQLiteDataProvider& Object(const InterfacePtr<IDataProvider>& provider) {
  return static_cast<TSQLiteDataProvider&>(*provider->GetObject());
}

class ProviderTest : public tamsora::test::TempDirTest {
 protected:
  void SetUp() override {
    Provider = NewProvider();
    Log = common::NewObject<TRecordingLog>();
    LogRef = InterfacePtr<IDBLog>(static_cast<IDBLog*>(Log));
    P().SetDataBaseFile(Temp.File("test.db"));
    P().SetLog(LogRef);
  }

  TSQLiteDataProvider& P() { return Object(Provider); }
  std::vector<std::string> Logged() const { return Log->Lines(); }

  // Maps each declared type name to its storage code and field type, in order.
  struct TTypeMapping {
    const char* Name;
    TSQLiteDataType Storage;
    TFieldType Field;
  };
  void MapTypes(std::initializer_list<TTypeMapping> mappings) {
    for (const TTypeMapping& mapping : mappings) {
      TSQLiteDataTypeItem* item = P().GetDataTypes()->AddItem();
      item->TypeName = mapping.Name;
      item->SQLiteDataType = mapping.Storage;
      item->FieldType = mapping.Field;
    }
  }

  InterfacePtr<IDataProvider> Provider;
  TRecordingLog* Log = nullptr;
  InterfacePtr<IDBLog> LogRef;
};

}  // namespace tamsora::sqlite::test
