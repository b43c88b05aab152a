#include "postgres/postgres_data_provider.h"

#include <utility>
#include <vector>

#include "common/interfaced_object.h"
#include "common/string_utils.h"
#include "postgres/connection_failure.h"
#include "postgres/host_order.h"
#include "postgres/password_mask.h"
#include "runtime/code_page.h"
#include "tamsora/postgres_exception.h"

namespace tamsora::postgres {

TAMSORA_REGISTER_CLASS(
    TPostgresDataProvider, "Tamsora_DataPersistence_PostgresDataProvider", [](auto& c) {
      using P = TPostgresDataProvider;
      c.Property("LibName", &P::GetLibName, &P::SetLibName)
          .Property("ConnectionString", &P::GetConnectionString, &P::SetConnectionString)
          .Property("Host", &P::GetHost, &P::SetHost)
          .Property("Port", &P::GetPort, &P::SetPort)
          .Property("Database", &P::GetDatabase, &P::SetDatabase)
          .Property("User", &P::GetUser, &P::SetUser)
          .Property("Password", &P::GetPassword, &P::SetPassword)
          .Property("SSLMode", &P::GetSSLMode, &P::SetSSLMode)
          .Property("ApplicationName", &P::GetApplicationName, &P::SetApplicationName)
          .Property("ConnectTimeout", &P::GetConnectTimeout, &P::SetConnectTimeout)
          .Property("ReadOnly", &P::GetReadOnly, &P::SetReadOnly)
          .Property("LoadBalanceHosts", &P::GetLoadBalanceHosts, &P::SetLoadBalanceHosts)
          .Property("StatementCacheSize", &P::GetStatementCacheSize, &P::SetStatementCacheSize)
          .ReadOnly("DataTypes", &P::GetDataTypes);
    })

namespace {

// SQLSTATE of a connection that cannot be made (when no server gave its own).
constexpr const char* kCannotConnect = "08001";
// The first version of libpq (PQlibVersion) that balances over its hosts itself.
constexpr int kLoadBalancingLibVersion = 160000;

// The library's texts end in a line feed; the messages of the module do not.
std::string WithoutTrailingNewlines(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

void TPostgresDataProvider::TConnectionCloser::operator()(PGconn* conn) const noexcept {
  if (conn != nullptr && Api != nullptr) Api->finish(conn);
}

TPostgresDataProvider::TPostgresDataProvider()
    : DataTypes_(common::NewObject<TPostgresDataTypes>()) {}

TPostgresDataProvider::~TPostgresDataProvider() {
  try {
    TPostgresDataProvider::DoClose();  // this class's own close: the object is being torn down
  } catch (...) {
    // A failing rollback must not keep the connection alive past its provider.
    common::TXQLockGuard guard(ObjectLock());
    Conn_.reset();
  }
  DataTypes_.reset();
  ReportClosedAtDestruction();
}

std::string TPostgresDataProvider::Masked(std::string_view text) const {
  return MaskPasswords(text, {Password_, ConnectionStringPassword_});
}

void TPostgresDataProvider::DoOpen() {
  if (const platform::TStatus loaded = Library_->Load(LibName_); !loaded) {
    throw EPostgresException(
        "Load libpq library failed." + LibName_ + " (" + loaded.Message() + ")", "", "");
  }
  common::TXQLockGuard guard(ObjectLock());
  Connect();
  SetActiveFlag(true);
}

void TPostgresDataProvider::Connect() {
  const TPqApi& api = Library_->Api();
  TypeNames_.clear();
  Statements_.Clear();  // a new session has none of the old one's statements
  DeallocateAllPending_ = false;
  Conn_.reset();

  // The password inside the connection string, so that messages mask it as well; its hosts,
  // for LoadBalanceHosts.
  ConnectionStringPassword_.clear();
  THostList hosts;
  if (!ConnectionString_.empty()) {
    char* error = nullptr;
    TPqConnInfoOption* options = api.conninfoParse(ConnectionString_.c_str(), &error);
    if (options == nullptr) {
      // The library's reason quotes a piece of the string, which may be part of a password.
      if (error != nullptr) api.freemem(error);
      throw EPostgresException(
          "Failed to connect to the database: invalid ConnectionString (neither libpq's "
          "keyword/value form nor its URI form)",
          kCannotConnect, "");
    }
    for (const TPqConnInfoOption* option = options; option->Keyword != nullptr; ++option) {
      if (option->Value == nullptr) continue;
      const std::string_view keyword(option->Keyword);
      if (keyword == "password") ConnectionStringPassword_ = option->Value;
      if (keyword == "host") hosts.Host = option->Value;
      if (keyword == "hostaddr") hosts.HostAddr = option->Value;
      if (keyword == "port") hosts.Port = option->Value;
    }
    api.conninfoFree(options);
  }

  // Later entries override earlier ones, so the parts override the connection string.
  const std::string timeout = ConnectTimeout_ > 0 ? std::to_string(ConnectTimeout_) : "";
  const std::pair<const char*, const std::string*> parts[] = {
      {"dbname", &ConnectionString_},
      {"host", &Host_},
      {"port", &Port_},
      {"dbname", &Database_},
      {"user", &User_},
      {"password", &Password_},
      {"sslmode", &SSLMode_},
      {"application_name", &ApplicationName_},
      {"connect_timeout", &timeout},
  };
  std::vector<const char*> keywords;
  std::vector<const char*> values;
  for (const auto& [keyword, value] : parts) {
    if (value->empty()) continue;
    keywords.push_back(keyword);
    values.push_back(value->c_str());
  }
  // Spreading over the hosts: the library's own where it has it, else the lists put into a
  // random order here (later entries override the connection string's).
  THostList shuffled;
  if (LoadBalanceHosts_) {
    if (api.libVersion() >= kLoadBalancingLibVersion) {
      keywords.push_back("load_balance_hosts");
      values.push_back("random");
    } else {
      if (!Host_.empty()) hosts.Host = Host_;
      if (!Port_.empty()) hosts.Port = Port_;
      shuffled = ShuffledHostList(hosts, HostOrderRandom_);
      for (const auto& [keyword, value] :
           {std::pair{"host", &shuffled.Host}, std::pair{"hostaddr", &shuffled.HostAddr},
            std::pair{"port", &shuffled.Port}}) {
        if (value->empty()) continue;
        keywords.push_back(keyword);
        values.push_back(value->c_str());
      }
    }
  }
  // Values travel as UTF-8; the module converts at its boundary.
  keywords.push_back("client_encoding");
  values.push_back("UTF8");
  keywords.push_back(nullptr);
  values.push_back(nullptr);

  // Only the first dbname entry (the connection string) is expanded. The library writes the
  // errors of a connection attempt in the verbosity the connection object has meanwhile, and
  // only the verbose form carries the server's SQLSTATE (53300 too many connections, 28P01 a
  // wrong password, ...). A connection object exists only once connecting has started, so the
  // provider starts one without waiting, makes it verbose and lets the library's blocking
  // reconnect do the connecting (with its own timeouts and host list).
  Conn_ = TConnection(api.connectStartParams(keywords.data(), values.data(), 1),
                      TConnectionCloser{&api});
  if (!Conn_)
    throw EPostgresException("Failed to connect to the database: out of memory", kCannotConnect,
                             "");
  api.setErrorVerbosity(Conn_.get(), kPqErrorsVerbose);
  api.reset(Conn_.get());
  if (api.status(Conn_.get()) != kConnectionOk) {
    const TConnectionFailure failure = ReadConnectionFailure(api.errorMessage(Conn_.get()));
    const std::string reason = Masked(runtime::Utf8ToAnsi(WithoutTrailingNewlines(failure.Reason)));
    Conn_.reset();
    throw EPostgresException("Failed to connect to the database: " + reason,
                             failure.SQLState.empty() ? kCannotConnect : failure.SQLState, reason);
  }
  api.setErrorVerbosity(Conn_.get(), kPqErrorsDefault);
  // The server's notices (a cascade, a warning before shut-down) are no business of the
  // host's standard error; what matters reaches the caller as an error.
  api.setNoticeProcessor(
      Conn_.get(), [](void*, const char*) {}, nullptr);
  // Quotes doubled inside '...' are all a literal needs: a backslash stays a plain byte there
  // whatever the server's or the database's default says.
  SetSession(kStandardStringsOn, "Failed to set up the session: ");
}

void TPostgresDataProvider::SetSession(const char* sql, std::string_view failure) {
  const TPqApi& api = Library_->Api();
  TPqResult result(api, api.execParams(Conn_.get(), sql, 0, nullptr, nullptr, nullptr, nullptr, 0));
  if (result.Get() == nullptr || api.resultStatus(result.Get()) != kPgresCommandOk) {
    const std::string reason =
        Masked(runtime::Utf8ToAnsi(WithoutTrailingNewlines(api.errorMessage(Conn_.get()))));
    Conn_.reset();
    throw EPostgresException(std::string(failure) + reason, kCannotConnect, reason);
  }
}

void TPostgresDataProvider::DoClose() {
  // From the destructor this class's own CancelBulkLoad is the one meant.
  CancelBulkLoad();  // NOLINT(clang-analyzer-optin.cplusplus.VirtualCall)
  if (HasConnection() || ConnectionLost_) {
    // The public operation, so that the rollback is reported and the flag cleared (on a lost
    // connection it runs nothing: the server has rolled back).
    if (InTransactionFlag()) RollbackTransaction();
    common::TXQLockGuard guard(ObjectLock());
    Conn_.reset();
  }
  // A closed provider connects again only when it is opened.
  ConnectionLost_ = false;
}

void TPostgresDataProvider::SetLibName(const std::string& value) {
  std::string trimmed = common::TrimBlanks(value);
  if (trimmed == LibName_) return;
  LibName_ = std::move(trimmed);
  // A fresh binding for the new name; the old library goes with the last result set made
  // from it.
  if (ActiveFlag()) {
    SetActive(false);
    Library_ = std::make_shared<TPqLibrary>();
    SetActive(true);
  } else {
    Library_ = std::make_shared<TPqLibrary>();
  }
}

void TPostgresDataProvider::SetConnectTimeout(std::int32_t value) {
  if (value == ConnectTimeout_) return;
  ConnectTimeout_ = value;
  SettingChanged();
}

void TPostgresDataProvider::SetLoadBalanceHosts(bool value) {
  if (value == LoadBalanceHosts_) return;
  LoadBalanceHosts_ = value;
  SettingChanged();
}

void TPostgresDataProvider::SetReadOnly(bool value) {
  if (value == ReadOnly_) return;
  ReadOnly_ = value;
  SettingChanged();
}

void TPostgresDataProvider::ChangeSetting(std::string& setting, const std::string& value) {
  std::string trimmed = common::TrimBlanks(value);
  if (trimmed == setting) return;
  setting = std::move(trimmed);
  SettingChanged();
}

}  // namespace tamsora::postgres
