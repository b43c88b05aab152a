// The tool's log sink for one provider session. It writes each report to an echo stream as it
// is made (--verbose), keeps the text of each distinct error report (the warnings written when
// the session ends), and keeps the reports themselves only between StartRecording and
// StopRecording (init reads what its initializer did from them). So the memory of a command is
// flat in the number of statements it runs: an import of millions of rows keeps nothing per row.
// Reports may arrive on any thread: each is taken whole under the sink's lock.
#pragma once

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "tamsora/hostkit/db_log.h"

namespace tamsora::tool {

class TSessionLog final : public hostkit::TDBLogBase {
 public:
  // A new sink, unreferenced (hold it in an InterfacePtr). With echo, each report is also
  // written to *echo as one line (hostkit::DBLogLine); the stream must outlive the sink.
  static TSessionLog* Create(std::ostream* echo) { return new TSessionLog(echo); }
  std::string GetClassName() override { return "TSessionLog"; }

  // Keeps every report from now on, until StopRecording.
  void StartRecording();
  // The reports kept since StartRecording, in order; keeps none from then on.
  [[nodiscard]] std::vector<hostkit::TDBLogCall> StopRecording();
  // The texts of the error reports so far, each once, in the order first made.
  [[nodiscard]] std::vector<std::string> ErrorTexts() const;

 private:
  explicit TSessionLog(std::ostream* echo) : Echo_(echo) {}
  void Log(hostkit::TDBLogCall call) override;

  mutable std::mutex Lock_;
  std::ostream* const Echo_;
  bool Recording_ = false;
  std::vector<hostkit::TDBLogCall> Recorded_;
  std::vector<std::string> ErrorTexts_;
};

}  // namespace tamsora::tool
