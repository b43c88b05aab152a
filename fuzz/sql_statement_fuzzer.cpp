// Feeds hostile SQL text through the SQLite provider's statement path (OpenSQL, ExecSQL, the
// paged OpenSQL) on an in-memory database of the real SQLCipher library: the input bytes as
// they are (zero bytes and invalid UTF-8 included), wrapped in deep nesting, or repeated into a
// huge text, under the UTF-8 and a single-byte code page. Each call must give a result or raise
// ESqliteException, and the contracts around it must hold: a text with a zero byte is refused,
// a message and LogError stay bounded, LogSQL gets the whole text of a statement that ran, and
// the provider stays usable. Anything else (a crash, a sanitizer report, another exception type,
// a broken contract) is a finding.
//
// The engine may write files a statement names (ATTACH, VACUUM INTO): the fuzzer runs in a
// fresh temporary working directory of its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "common/interfaced_object.h"
#include "runtime/code_page.h"
#include "sqlite/sqlite_data_provider.h"
#include "sqlite/statement_text.h"
#include "tamsora/data_provider.h"
#include "tamsora/sqlite_exception.h"

namespace {

using namespace tamsora;

void Require(bool condition) {
  if (!condition) std::abort();
}

// The longest quoted statement: kMaxSQLInMessage bytes, each zero byte among them written as two
// characters, and the marker.
constexpr std::size_t kMaxQuotedSQL = 2 * sqlite::kMaxSQLInMessage + 64;
// The longest message the provider may build: its own texts, the quoted statement and engine
// text, and the recovery advice.
constexpr std::size_t kMaxMessage = 2 * kMaxQuotedSQL + 1024;

// Remembers the last statement and error reported, and checks each error report's size.
class TCheckingLog : public common::TXQImplements<common::TXQInterfacedObject, IDBLog> {
 public:
  std::int32_t GetLogLevel() override { return 0; }
  void SetLogLevel(std::int32_t) override {}
  void LogError(IXQInterface*, std::int32_t errorCode, const std::string& msg,
                const std::string& sql) override {
    Require(errorCode == 0);
    Require(msg.size() <= kMaxMessage);
    Require(sql.size() <= kMaxQuotedSQL);
    ++Errors;
  }
  void LogOpen(IXQInterface*) override {}
  void LogClose(IXQInterface*) override {}
  void LogSQL(IXQInterface*, const std::string& sql) override { LastSQL = sql; }
  void LogStoredProc(IXQInterface*, const std::string&) override {}
  void LogTransaction(IXQInterface*, std::uint8_t) override {}

  std::string LastSQL;
  int Errors = 0;

 protected:
  TCheckingLog() = default;
};

// The provider on an in-memory database with a small table, in a working directory of its own
// that is removed at exit (a crash leaves it for inspection).
struct TFixture {
  TFixture()
      : Directory(std::filesystem::temp_directory_path() /
                  ("sql_statement_fuzzer_" + std::to_string(std::random_device{}()))) {
    std::filesystem::create_directories(Directory);
    std::filesystem::current_path(Directory);
    Log = common::NewObject<TCheckingLog>();
    LogRef = InterfacePtr<IDBLog>(static_cast<IDBLog*>(Log));
    auto* object = common::NewObject<sqlite::TSQLiteDataProvider>();
    Provider = InterfacePtr<IDataProvider>(static_cast<IDataProvider*>(object));
    object->SetLibName(TAMSORA_SQLCIPHER_LIBRARY);
    object->SetDataBaseFile(":memory:");
    object->SetLog(LogRef);
    Provider->SetActive(true);
    Provider->ExecSQL("create table t (id integer primary key, s text, b blob)");
    Provider->ExecSQL("insert into t values (1, 'one', x'00ff'), (2, 'caf\xc3\xa9', null)");
  }

  ~TFixture() {
    Provider.Reset();
    std::error_code ignored;
    std::filesystem::remove_all(Directory, ignored);
  }
  TFixture(const TFixture&) = delete;
  TFixture& operator=(const TFixture&) = delete;

  std::filesystem::path Directory;
  TCheckingLog* Log = nullptr;
  InterfacePtr<IDBLog> LogRef;
  InterfacePtr<IDataProvider> Provider;
};

TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

// Runs one statement form on text; checks the outcome's contracts.
void RunStatement(IDataProvider& provider, TCheckingLog& log, int form, const std::string& text,
                  std::int32_t limit, std::int32_t size) {
  const bool hasZero = text.find('\0') != std::string::npos;
  const int errorsBefore = log.Errors;
  log.LastSQL.clear();
  std::string ran = text;
  try {
    switch (form) {
      case 0:
        (void)provider.OpenSQL(text);
        break;
      case 1:
        (void)provider.ExecSQL(text);
        break;
      default:
        ran = "";  // the paged text is the provider's own
        (void)provider.OpenSQL(text, limit, size);
        break;
    }
    Require(!hasZero);
    if (!ran.empty()) Require(log.LastSQL == ran);
    Require(log.Errors == errorsBefore);
  } catch (const ESqliteException& error) {
    const std::string_view message = error.what();
    Require(message.size() <= kMaxMessage);
    if (hasZero) Require(message.find("contains a zero byte at position") != std::string::npos);
    Require(log.Errors == errorsBefore + 1);
    Require(log.LastSQL.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;  // the three control bytes
  TFixture& fixture = Fixture();
  runtime::SetAnsiCodePage((data[0] & 1U) != 0 ? 1252U : runtime::kCodePageUtf8);
  const int form = (data[0] >> 1) % 3;
  const int shape = (data[0] >> 3) % 4;
  const std::int32_t limit = data[1] % 8;
  const std::int32_t count = data[2] % 8;
  const std::string_view input =
      size > 3 ? std::string_view(reinterpret_cast<const char*>(data + 3), size - 3) : "1";

  std::string text;
  switch (shape) {
    case 0:
      text = input;
      break;
    case 1: {
      // Nested deeper than the engine's parser allows, around the input.
      const std::size_t depth = 1 + (data[1] * 37U + data[2]) % 4000;
      text = "select ";
      text.append(depth, '(');
      text += input;
      text.append(depth, ')');
      break;
    }
    case 2: {
      // The input inside statements that run, so that its bytes are stored and read back.
      static constexpr const char* kTemplates[][2] = {
          {"select * from t where s = '", "'"},
          {"insert or replace into t (id, s, b) values (3, '", "', x'00')"},
          {"update t set s = '", "' where id = 2"},
          {"select s, b, id from t order by ", ""},
      };
      const auto& chosen = kTemplates[data[1] % 4];
      text = chosen[0];
      text += input;
      text += chosen[1];
      break;
    }
    default: {
      // A huge text: the input repeated to up to 1 MB.
      const std::size_t target = std::size_t{1} << (12 + data[1] % 9);
      text.reserve(target + input.size() + 16);
      text = "select '";
      while (text.size() < target) text.append(input);
      text += "'";
      break;
    }
  }
  RunStatement(*fixture.Provider, *fixture.Log, form, text, limit, count);

  // Whatever ran, the provider still answers.
  Require(fixture.Provider->OpenSQL("select 7")->GetField(0)->GetAsInteger() == 7);
  return 0;
}
