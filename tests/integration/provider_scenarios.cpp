/*
 * Starts the PostgreSQL server and the pooler on demand in the parent process, and builds the host
 * with an empty database in the child. SetUp turns the provider parameter into command-line
 * arguments, RunOnProvider passes them to a child, and the child's TProviderHost reads them back,
 * so the argument names must agree on both sides. The servers sit in process-wide pointers that
 * are filled after a successful start and shared by the later tests.
 */
#include "provider_scenarios.h"

#include <memory>

#include "scenario_support.h"
#include "support/pgbouncer_server.h"
#include "support/postgres_server.h"
#include "tamsora/data_provider.h"
#include "tamsora/object.h"
#include "tamsora/postgres_exception.h"
#include "tamsora/sqlite_exception.h"

namespace tamsora::test {

namespace {

constexpr const char* kPostgresModule = TAMSORA_POSTGRES_MODULE_LIBRARY;

// The server of this test process and the pooler in front of it: each started by the first
// test that needs it, stopped by the environment after the last test.
std::unique_ptr<TPostgresTestServer> gServer;
std::unique_ptr<TPgBouncerTestServer> gPooler;

class TServerEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    // The pooler was built on a reference to the server, so it goes first. Resetting an empty
    // pointer does nothing, as when only SQLite tests ran.
    gPooler.reset();
    gServer.reset();
  }
};

// ProviderJson and SetUp hand out kPoolerPort, so a different port in the pooler class would send
// clients to the wrong socket; the build stops instead.
static_assert(kPoolerPort == TPgBouncerTestServer::kPort);

// Runs during static initialisation, before the tests start. GoogleTest takes ownership of the
// environment, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new TServerEnvironment());

}  // namespace

TProviderKind ScenarioProviderKind() {
  const std::string name = ScenarioArgument("provider");
  // SQLite is not in the list because it is the fallback for a missing or unknown name. Whole
  // names are compared, so "PostgresPooled" is not taken for "Postgres".
  for (TProviderKind kind : {TProviderKind::Postgres, TProviderKind::PostgresPooled}) {
    if (name == ProviderKindName(kind)) return kind;
  }
  return TProviderKind::SQLite;
}

// Members are initialised in the order of their declaration, so Temp already exists when Options
// reads its path for Host. Moving Temp below Host in the struct would break this.
TProviderHost::TProviderHost(TProviderKind kind) : Kind(kind), Host(Options()) {
  Host.LoadModule(kModuleLibrary);
  Host.LoadModule(kPostgresModule);
  Host.Registry().SetObject("log", InterfacePtr<IInterface>(static_cast<IDBLog*>(Log.Get())));
  Host.Registry().SetObject("log2", InterfacePtr<IInterface>(static_cast<IDBLog*>(Log2.Get())));
  if (Kind != TProviderKind::SQLite) {
    // The server outlives a single scenario, so CASCADE removes whatever tables an earlier one
    // left. The module must be loaded by now, since RunOnServer creates a provider from it.
    RunOnServer({"DROP SCHEMA IF EXISTS public CASCADE", "CREATE SCHEMA public"});
  }
}

// Scenarios must have released their providers and data sets by now, which locals declared after
// the host do by themselves. Temp is destroyed after this body, so the directory still exists
// during the unload.
TProviderHost::~TProviderHost() {
  Log.Reset();
  Log2.Reset();
  Host.UnloadModule();
}

hostkit::THostOptions TProviderHost::Options() const {
  hostkit::THostOptions options;
  options.AppPath = Temp.Path().string() + "/";
  return options;
}

void TProviderHost::RunOnServer(const std::vector<std::string>& sqls) {
  const std::string socketDir = ScenarioArgument("pg-host");
  // On failure this returns from RunOnServer only; the caller carries on with the failure
  // recorded.
  ASSERT_FALSE(socketDir.empty()) << "the parent passes the server's socket as --pg-host";
  auto provider = Host.CreateObject<IDataProvider>("TPostgresDataProvider");
  TObject& object = *provider->GetObject();
  SetPropValue(object, "Host", Variant(socketDir));
  SetPropValue(object, "Port", Variant(ScenarioArgument("pg-port")));
  SetPropValue(object, "Database", Variant(std::string("postgres")));
  SetPropValue(object, "User", Variant(std::string("postgres")));
  provider->SetActive(true);
  for (const std::string& sql : sqls) provider->ExecSQL(sql);
}

std::string TProviderHost::ProviderJson(const std::string& id, const std::string& log) const {
  // The qualifier is needed because the member function hides the free function of the same name.
  return test::ProviderJson(
      Kind, Kind == TProviderKind::SQLite ? std::string("store.db") : ScenarioArgument("pg-host"),
      id, log);
}

bool TProviderHost::IsProviderError(const XQException& error) const {
  // The pointer form of dynamic_cast gives null for another class, where the reference form would
  // throw.
  if (Kind == TProviderKind::SQLite)
    return dynamic_cast<const ESqliteException*>(&error) != nullptr;
  return dynamic_cast<const EPostgresException*>(&error) != nullptr;
}

void ProviderScenarioTest::SetUp() {
  Arguments_ = {std::string("--provider=") + ProviderKindName(GetParam())};
  if (GetParam() == TProviderKind::SQLite) return;
  if (!gServer) {
    // Held locally until Start succeeds, so after a failure gServer stays empty and the next test
    // tries again.
    auto server = std::make_unique<TPostgresTestServer>();
    if (!server->BinariesFound()) GTEST_SKIP() << server->Reason();
    // Installed but not startable is a fault of this machine, not a reason to skip.
    ASSERT_TRUE(server->Start()) << "the PostgreSQL test server did not start: "
                                 << server->Reason();
    gServer = std::move(server);
  }
  if (GetParam() == TProviderKind::Postgres) {
    Arguments_.push_back("--pg-host=" + gServer->SocketDir());
    return;
  }
  if (!gPooler) {
    auto pooler = std::make_unique<TPgBouncerTestServer>(
        *gServer, TPgBouncerTestServer::TPoolMode::Transaction);
    if (!pooler->BinaryFound()) GTEST_SKIP() << pooler->Reason();
    ASSERT_TRUE(pooler->Start()) << "pgbouncer did not start: " << pooler->Reason();
    gPooler = std::move(pooler);
  }
  // The child gets the pooler's directory, not the server's, so its RunOnServer statements pass
  // through the pooler too.
  Arguments_.push_back("--pg-host=" + gPooler->SocketDir());
  Arguments_.push_back("--pg-port=" + std::to_string(kPoolerPort));
}

::testing::AssertionResult ProviderScenarioTest::RunOnProvider(const std::string& testName) const {
  return RunScenario(testName, Arguments_);
}

std::string ProviderTestName(const ::testing::TestParamInfo<TProviderKind>& info) {
  return ProviderKindName(info.param);
}

}  // namespace tamsora::test
