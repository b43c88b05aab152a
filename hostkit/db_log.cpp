/*
 * Turns each database event into one TDBLogCall record and passes it to Log, which one logger here
 * keeps in memory, with an optional echo, and the other writes straight to a stream. Both write
 * through WriteDBLogLine, so an event reads the same from either, and both work under Lock_.
 */
#include "tamsora/hostkit/db_log.h"

namespace tamsora::hostkit {

namespace {

// A null sender gives an empty class name, so the event is still logged.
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

void TDBLogBase::LogError(IXQInterface* sender, std::int32_t errorCode, const std::string& msg,
                          const std::string& sql) {
  Log({"LogError", SenderName(sender), errorCode, msg, sql, 0});
}
void TDBLogBase::LogOpen(IXQInterface* sender) {
  Log({"LogOpen", SenderName(sender), 0, "", "", 0});
}
void TDBLogBase::LogClose(IXQInterface* sender) {
  Log({"LogClose", SenderName(sender), 0, "", "", 0});
}
void TDBLogBase::LogSQL(IXQInterface* sender, const std::string& sql) {
  // The statement travels in Text; LogError alone fills SQL, because its Text already holds the
  // message.
  Log({"LogSQL", SenderName(sender), 0, sql, "", 0});
}
void TDBLogBase::LogStoredProc(IXQInterface* sender, const std::string& procName) {
  Log({"LogStoredProc", SenderName(sender), 0, procName, "", 0});
}
void TDBLogBase::LogTransaction(IXQInterface* sender, std::uint8_t action) {
  Log({"LogTransaction", SenderName(sender), 0, "", "", action});
}

// The copy is made under the lock, so the caller can walk it while other threads go on logging.
std::vector<TDBLogCall> TRecordingDBLog::Calls() const {
  const std::scoped_lock guard(Lock_);
  return Calls_;
}

void TRecordingDBLog::Clear() {
  const std::scoped_lock guard(Lock_);
  Calls_.clear();
}

void TRecordingDBLog::Log(TDBLogCall call) {
  const std::scoped_lock guard(Lock_);
  // The echo must come before the move below, which leaves call's strings unspecified.
  if (Echo_ != nullptr) WriteDBLogLine(*Echo_, call);
  Calls_.push_back(std::move(call));
}

std::string DBLogLine(const TDBLogCall& call) {
  if (call.Method == "LogError") {
    return "ERROR " + call.SenderClass + " (" + std::to_string(call.ErrorCode) + "): " + call.Text +
           (call.SQL.empty() ? "" : " [" + call.SQL + "]");
  }
  if (call.Method == "LogTransaction") {
    return "TRANSACTION " + call.SenderClass + ": " + ActionName(call.Action);
  }
  if (call.Method == "LogSQL") return "SQL " + call.SenderClass + ": " + call.Text;
  if (call.Method == "LogStoredProc") return "PROC " + call.SenderClass + ": " + call.Text;
  // LogOpen and LogClose are the only names left that the methods above produce.
  return (call.Method == "LogOpen" ? "OPEN " : "CLOSE ") + call.SenderClass;
}

void WriteDBLogLine(std::ostream& stream, const TDBLogCall& call) {
  stream << DBLogLine(call) << '\n';
  stream.flush();
}

void TStreamDBLog::Log(TDBLogCall call) {
  const std::scoped_lock guard(Lock_);
  WriteDBLogLine(Stream_, call);
}

}  // namespace tamsora::hostkit
