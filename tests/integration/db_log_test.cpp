// The host's log sinks.
#include "tamsora/hostkit/db_log.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tamsora::hostkit {
namespace {

// Puts three sinks through the same seven calls and then compares what each one kept: the call
// list of the recording sink, the text of the stream sink, and the echoing sink, which has to
// agree with both.
TEST(DBLogSinks, RecordEveryCallAndWriteOneLineEach) {
  std::ostringstream stream;
  InterfacePtr<TRecordingDBLog> recording(TRecordingDBLog::Create());
  InterfacePtr<TStreamDBLog> lines(TStreamDBLog::Create(stream));
  // A recording sink that echoes writes the stream sink's lines and records the same calls.
  std::ostringstream echoed;
  InterfacePtr<TRecordingDBLog> echoing(TRecordingDBLog::Create(&echoed));
  // The sinks report each other as senders, as a provider reports itself.
  IXQInterface* sender = lines.Get();
  // The casts give the braced list a single element type; with three different pointer types the
  // loop could not deduce one.
  for (IDBLog* sink : {static_cast<IDBLog*>(recording.Get()), static_cast<IDBLog*>(lines.Get()),
                       static_cast<IDBLog*>(echoing.Get())}) {
    sink->LogOpen(sender);
    sink->LogSQL(sender, "select 1");
    sink->LogError(sender, 7, "no such table: t", "select * from t");
    // Code 0 is still printed as (0), while an empty statement drops the bracketed part of the
    // line.
    sink->LogError(sender, 0, "cannot open", "");
    sink->LogTransaction(sender, static_cast<std::uint8_t>(TDBLogAction::Rollback));
    sink->LogStoredProc(sender, "proc");
    // A null sender is accepted: the recorded class name is empty and the line ends right after
    // "CLOSE ".
    sink->LogClose(nullptr);
  }
  // Calls are kept in call order, so index 2 is the first LogError and index 4 the rollback.
  const std::vector<TDBLogCall> calls = recording->Calls();
  ASSERT_EQ(calls.size(), 7U);
  EXPECT_EQ(calls[0].Method, "LogOpen");
  EXPECT_EQ(calls[0].SenderClass, "TStreamDBLog");
  EXPECT_EQ(calls[2].ErrorCode, 7);
  EXPECT_EQ(calls[2].Text, "no such table: t");
  EXPECT_EQ(calls[2].SQL, "select * from t");
  EXPECT_EQ(calls[4].Action, 2);
  EXPECT_EQ(calls[6].SenderClass, "");
  EXPECT_EQ(stream.str(),
            "OPEN TStreamDBLog\n"
            "SQL TStreamDBLog: select 1\n"
            "ERROR TStreamDBLog (7): no such table: t [select * from t]\n"
            "ERROR TStreamDBLog (0): cannot open\n"
            "TRANSACTION TStreamDBLog: rollback\n"
            "PROC TStreamDBLog: proc\n"
            "CLOSE \n");
  EXPECT_EQ(echoed.str(), stream.str());
  EXPECT_EQ(echoing->Calls().size(), calls.size());
  InterfacePtr<IDBLog> asLog =
      InterfacePtr<IInterface>(static_cast<IDBLog*>(recording.Get())).Query<IDBLog>();
  EXPECT_EQ(asLog.Get(), recording.Get());
}

}  // namespace
}  // namespace tamsora::hostkit
