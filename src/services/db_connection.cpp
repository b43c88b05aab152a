#include "services/db_connection.h"

#include "common/string_utils.h"
#include "host/host_link.h"
#include "tamsora/exceptions.h"

namespace tamsora::services {

TAMSORA_REGISTER_CLASS(TDBConnection, "Tamsora_DataPersistence_ConnectionImpl", [](auto& c) {
  using C = TDBConnection;
  c.Property("ProviderID", &C::GetProviderID, &C::SetProviderID)
      .Property("DBInitializer", &C::GetDBInitializer, &C::SetDBInitializer)
      .Property("AutoBalance", &C::GetAutoBalance, &C::SetAutoBalance)
      .Property("PoolSize", &C::GetPoolSize, &C::SetPoolSize)
      .Property("MinCount", &C::GetMinCount, &C::SetMinCount)
      .Property("MaxCount", &C::GetMaxCount, &C::SetMaxCount)
      .Method("Open", &C::Open)
      .Method("Close", &C::Close)
      .Method("Connected", &C::Connected)
      .Method("GetProvider", &C::GetProvider)
      .Method("ReleaseProvider", &C::ReleaseProvider, {"Provider"});
})

TDBConnection::~TDBConnection() {
  Provider_.Reset();
  DBInitializer_.Reset();
}

void TDBConnection::SetProviderID(const std::string& value) {
  if (common::TrimmedEqualsNoCase(ProviderID_, value)) return;
  ProviderID_ = common::TrimBlanks(value);
  if (!Provider_) {
    if (IHostClassRegistry* registry = host::GetHostRegistry()) {
      InterfacePtr<IInterface> answer;
      registry->GetObjectByID(ProviderID_, IDataProvider::IID, answer);
      Provider_ = answer.Query<IDataProvider>();
      if (!Provider_) {
        const std::string reason =
            answer ? std::string("an object without IDataProvider") : registry->GetLastError();
        MissingProvider_ = "the host registry gave none for ProviderID \"" + ProviderID_ + "\"" +
                           (reason.empty() ? std::string() : " (" + reason + ")");
      }
    } else {
      MissingProvider_ =
          "the module holds no host class registry to ask for ProviderID \"" + ProviderID_ + "\"";
    }
    if (Provider_) Provider_->SetActive(true);
  }
  InitializeOnce();
}

void TDBConnection::SetDBInitializer(InterfacePtr<IDBInitializer> value) {
  if (value == DBInitializer_) return;
  DBInitializer_ = std::move(value);
  InitializeOnce();
}

void TDBConnection::InitializeOnce() {
  if (Initialized_ || !Provider_ || !Provider_->GetActive() || !DBInitializer_) return;
  // Set before the call, so a nested call returns at once and a failed run is not repeated.
  Initialized_ = true;
  const InterfacePtr<IDBInitializer> initializer = DBInitializer_;
  try {
    initializer->Initialize(Provider_.Get());
  } catch (...) {
    // Configuration goes on: the initializer has rolled its own statements back.
  }
}

IDataProvider& TDBConnection::RequireProvider(const char* operation) const {
  if (!Provider_) {
    throw XQException(
        0, std::string(operation) +
               " needs a data provider; the connection holds none: " + MissingProvider_ + ".");
  }
  return *Provider_;
}

void TDBConnection::Open() {
  // Activation comes first: if it throws, Initialized_ is unchanged and a later Open can still
  // start the initializer.
  RequireProvider("Open").SetActive(true);
  if (!Initialized_ && DBInitializer_) {
    Initialized_ = true;
    const InterfacePtr<IDBInitializer> initializer = DBInitializer_;
    initializer->Initialize(Provider_.Get());
  }
}

void TDBConnection::Close() { RequireProvider("Close").SetActive(false); }

bool TDBConnection::Connected() { return Provider_ && Provider_->GetActive(); }

}  // namespace tamsora::services
