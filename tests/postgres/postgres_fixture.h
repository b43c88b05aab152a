// Shared by the server-database provider tests: one real PostgreSQL server for the whole test
// executable (started before the first test, stopped after the last; every test skips with
// the reason when the server binaries are not installed), and a fixture with one provider on
// that server with a recording log sink and a fresh public schema. Serves one test at a time.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/interfaced_object.h"
#include "postgres/postgres_data_provider.h"
#include "support/postgres_server.h"
#include "tamsora/data_provider.h"
#include "tamsora/hostkit/db_log.h"
#include "tamsora/postgres_exception.h"

namespace tamsora::postgres::test {

using tamsora::test::TPostgresTestServer;

// The server of this executable; nil until the environment started it (or when it could not).
TPostgresTestServer* Server();
// Why there is no server ("" while there is one).
const std::string& ServerMissingReason();

// A new provider, unopened, on the library's default name with the server's socket as Host
// and the superuser as User.
inline InterfacePtr<IDataProvider> NewProvider() {
  auto* object = common::NewObject<TPostgresDataProvider>();
  InterfacePtr<IDataProvider> provider(static_cast<IDataProvider*>(object));
  if (Server() != nullptr) {
    object->SetHost(Server()->SocketDir());
    object->SetDatabase("postgres");
    object->SetUser("postgres");
  }
  return provider;
}

inline TPostgresDataProvider& Object(const InterfacePtr<IDataProvider>& provider) {
  return static_cast<TPostgresDataProvider&>(*provider->GetObject());
}

// The backend process of provider's session.
inline std::int32_t BackendOf(IDataProvider& provider) {
  return provider.OpenSQL("SELECT pg_backend_pid() AS p")->GetAsInteger("p");
}

// The log calls as lines: "Open", "Close", "SQL <sql>", "Transaction <action>",
// "Error <code> <message> | <sql>", "Proc <name>".
std::vector<std::string> Lines(const hostkit::TRecordingDBLog& log);

// Runs body, expecting an EPostgresException, and returns it (a failure is recorded otherwise).
template <class Body>
EPostgresException ExpectPostgresError(Body body) {
  try {
    body();
  } catch (const EPostgresException& error) {
    return error;
  } catch (const std::exception& error) {
    ADD_FAILURE() << "another exception: " << error.what();
    return EPostgresException("", "", "");
  }
  ADD_FAILURE() << "no exception";
  return EPostgresException("", "", "");
}

class PostgresProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Server() == nullptr) GTEST_SKIP() << ServerMissingReason();
    Provider = NewProvider();
    LogRef = InterfacePtr<IDBLog>(Log = hostkit::TRecordingDBLog::Create());
    P().SetLog(LogRef);
    Provider->SetActive(true);
    Provider->ExecSQL("DROP SCHEMA IF EXISTS public CASCADE");
    Provider->ExecSQL("CREATE SCHEMA public");
    Log->Clear();
  }

  TPostgresDataProvider& P() { return Object(Provider); }
  std::vector<std::string> Logged() const { return Lines(*Log); }

  InterfacePtr<IDataProvider> Provider;
  hostkit::TRecordingDBLog* Log = nullptr;
  InterfacePtr<IDBLog> LogRef;
};

}  // namespace tamsora::postgres::test
