#include "hostkit/db_log.h"

namespace tamsora::hostkit {

namespace {

std::string SenderName(IXQInterface* sender) {
  return sender != nullptr ? sender->GetClassName() : std::string();
}

const char* ActionName(std::uint8_t action) {
  switch (action) {
    case static_cast<std::uint8_t>(TDBLogAction::Begin):
      return "begin";
    case static_cast<std::uint8_t>(TDBLogAction::Commit):
      return "commit";
    case static_cast<std::uint8_t>(TDBLogAction::Rollback):
      return "rollback";
    default:
      return "unknown";
  }
}

}  // namespace

HRESULT TDBLogBase::QueryInterface(const TGUID& iid, void** object) {
  if (iid == IInterface::IID || iid == IXQInterface::IID || iid == IDBLog::IID) {
    AddRef();
    *object = static_cast<IDBLog*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

std::int32_t TDBLogBase::Release() {
  const std::int32_t count = RefCount_.fetch_sub(1) - 1;
  if (count == 0) delete this;
  return count;
}

std::vector<TDBLogCall> TRecordingDBLog::Calls() const {
  const std::scoped_lock guard(Lock_);
  return Calls_;
}

void TRecordingDBLog::Clear() {
  const std::scoped_lock guard(Lock_);
  Calls_.clear();
}

void TRecordingDBLog::Record(TDBLogCall call) {
  const std::scoped_lock guard(Lock_);
  Calls_.push_back(std::move(call));
}

void TRecordingDBLog::LogError(IXQInterface* sender, std::int32_t errorCode, const std::string& msg,
                               const std::string& sql) {
  Record({"LogError", SenderName(sender), errorCode, msg, sql, 0});
}
void TRecordingDBLog::LogOpen(IXQInterface* sender) {
  Record({"LogOpen", SenderName(sender), 0, "", "", 0});
}
void TRecordingDBLog::LogClose(IXQInterface* sender) {
  Record({"LogClose", SenderName(sender), 0, "", "", 0});
}
void TRecordingDBLog::LogSQL(IXQInterface* sender, const std::string& sql) {
  Record({"LogSQL", SenderName(sender), 0, sql, "", 0});
}
void TRecordingDBLog::LogStoredProc(IXQInterface* sender, const std::string& procName) {
  Record({"LogStoredProc", SenderName(sender), 0, procName, "", 0});
}
void TRecordingDBLog::LogTransaction(IXQInterface* sender, std::uint8_t action) {
  Record({"LogTransaction", SenderName(sender), 0, "", "", action});
}

void TStreamDBLog::Write(const std::string& line) {
  const std::scoped_lock guard(Lock_);
  Stream_ << line << '\n';
  Stream_.flush();
}

void TStreamDBLog::LogError(IXQInterface* sender, std::int32_t errorCode, const std::string& msg,
                            const std::string& sql) {
  Write("ERROR " + SenderName(sender) + " (" + std::to_string(errorCode) + "): " + msg +
        (sql.empty() ? "" : " [" + sql + "]"));
}
void TStreamDBLog::LogOpen(IXQInterface* sender) { Write("OPEN " + SenderName(sender)); }
void TStreamDBLog::LogClose(IXQInterface* sender) { Write("CLOSE " + SenderName(sender)); }
void TStreamDBLog::LogSQL(IXQInterface* sender, const std::string& sql) {
  Write("SQL " + SenderName(sender) + ": " + sql);
}
void TStreamDBLog::LogStoredProc(IXQInterface* sender, const std::string& procName) {
  Write("PROC " + SenderName(sender) + ": " + procName);
}
void TStreamDBLog::LogTransaction(IXQInterface* sender, std::uint8_t action) {
  Write("TRANSACTION " + SenderName(sender) + ": " + ActionName(action));
}

}  // namespace tamsora::hostkit
