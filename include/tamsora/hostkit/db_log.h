// Log sinks a host gives its data providers (IDBLog): one that records every call (for tests, or
// for a host that reports on them afterwards; it may echo each call as a line too), and one that
// writes one readable line per call to a stream. Both may be called from any
// thread: each call is recorded or written whole under the sink's own lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "tamsora/data_provider.h"
#include "tamsora/hostkit/ref_counted.h"

namespace tamsora::hostkit {

// One call of the sink.
struct TDBLogCall {
  std::string Method;       // "LogError", "LogOpen", "LogClose", "LogSQL", "LogStoredProc",
                            // "LogTransaction"
  std::string SenderClass;  // the sender's GetClassName() ("" for a nil sender)
  std::int32_t ErrorCode = 0;
  std::string Text;         // the message (LogError), statement, procedure name
  std::string SQL;          // LogError's statement
  std::uint8_t Action = 0;  // LogTransaction
};

// The common part: reference counting, the IXQInterface methods, the log level, and the IDBLog
// methods, each of which becomes one TDBLogCall handed to the sink's Log.
class TDBLogBase : public TRefCounted<IDBLog, IXQInterface> {
 public:
  std::string GetVersion() override { return "1.0.0.0"; }
  std::int32_t GetRefCount() override { return RefCount(); }
  TObject* GetObject() override { return nullptr; }
  std::int32_t GetLogLevel() override { return LogLevel_.load(); }
  void SetLogLevel(std::int32_t value) override { LogLevel_.store(value); }

  void LogError(IXQInterface* sender, std::int32_t errorCode, const std::string& msg,
                const std::string& sql) final;
  void LogOpen(IXQInterface* sender) final;
  void LogClose(IXQInterface* sender) final;
  void LogSQL(IXQInterface* sender, const std::string& sql) final;
  void LogStoredProc(IXQInterface* sender, const std::string& procName) final;
  void LogTransaction(IXQInterface* sender, std::uint8_t action) final;

 protected:
  TDBLogBase() = default;
  // What the sink does with one call; may be called from several threads at once.
  virtual void Log(TDBLogCall call) = 0;

 private:
  std::atomic<std::int32_t> LogLevel_{0};
};

class TRecordingDBLog final : public TDBLogBase {
 public:
  // A new sink, unreferenced (hold it in an InterfacePtr). With echo, each call is also written
  // to *echo as TStreamDBLog writes it; the stream must outlive the sink.
  static TRecordingDBLog* Create(std::ostream* echo = nullptr) { return new TRecordingDBLog(echo); }
  std::string GetClassName() override { return "TRecordingDBLog"; }

  // A copy of the calls so far, in order.
  std::vector<TDBLogCall> Calls() const;
  void Clear();

 private:
  explicit TRecordingDBLog(std::ostream* echo) : Echo_(echo) {}
  void Log(TDBLogCall call) override;
  mutable std::mutex Lock_;
  std::vector<TDBLogCall> Calls_;
  std::ostream* const Echo_;
};

// The readable line of one call, such as "SQL TSQLiteDataProvider: select 1", "ERROR
// TSQLiteDataProvider (0): no such table: t [select * from t]", "TRANSACTION
// TSQLiteDataProvider: commit". Pure function.
[[nodiscard]] std::string DBLogLine(const TDBLogCall& call);
// Writes DBLogLine(call) and a line feed to stream and flushes it. The caller serialises writers.
void WriteDBLogLine(std::ostream& stream, const TDBLogCall& call);

// Writes DBLogLine of each call to a stream.
class TStreamDBLog final : public TDBLogBase {
 public:
  // A new sink writing to stream, which must outlive it; unreferenced.
  static TStreamDBLog* Create(std::ostream& stream) { return new TStreamDBLog(stream); }
  std::string GetClassName() override { return "TStreamDBLog"; }

 private:
  explicit TStreamDBLog(std::ostream& stream) : Stream_(stream) {}
  void Log(TDBLogCall call) override;
  std::mutex Lock_;
  std::ostream& Stream_;
};

}  // namespace tamsora::hostkit
