// A sync_peer process (sync_peer.cpp) driven line by line by a cross-process test: a provider in
// a process of its own, with a diagnostic trace of its own. One thread uses a peer at a time.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "support/test_support.h"
#include "sync_test_support.h"

namespace tamsora::test {

// How long a peer's answer may take.
inline constexpr std::uint32_t kPeerAnswerMs = 30000;

class TSyncPeer {
 public:
  using Lines = std::vector<std::string>;

  // Starts the peer; IsReady tells whether it answered.
  explicit TSyncPeer(const std::string& traceDirectory)
      : Child_(platform::TChildProcess::Start(TAMSORA_SYNC_PEER,
                                              {kSqlCipherLibrary, traceDirectory})) {
    const std::string ready = Child_.ReadLine(kPeerAnswerMs).value_or("");
    if (ready.starts_with("ready ")) TraceFile_ = ready.substr(6);
  }
  bool IsReady() const { return !TraceFile_.empty(); }

  std::string Ask(const std::string& command) {
    Send(command);
    return Answer();
  }
  void Send(const std::string& command) { Child_.WriteLine(command); }
  std::string Answer() { return Child_.ReadLine(kPeerAnswerMs).value_or("<no answer>"); }

  // Opens a provider on file with SyncProcess; its token (0 when the open failed).
  std::uint32_t Open(const std::string& file) {
    const std::string answer = Ask("open " + file + " 1");
    EXPECT_TRUE(answer.starts_with("ok ")) << answer;
    return answer.starts_with("ok ") ? static_cast<std::uint32_t>(std::stoul(answer.substr(3))) : 0;
  }

  // The peer's trace messages without its start line.
  Lines Trace() const {
    Lines messages = TraceMessages(TraceFile_);
    if (!messages.empty() && messages.front().starts_with("Process begin;")) {
      messages.erase(messages.begin());
    }
    return messages;
  }
  Lines TraceFrom(std::size_t from) const {
    const Lines messages = Trace();
    return Lines(messages.begin() + static_cast<std::ptrdiff_t>(std::min(from, messages.size())),
                 messages.end());
  }
  // Polls the trace until line appears after the first `from` messages (at most 20 s).
  bool TraceShows(const std::string& line, std::size_t from) const {
    for (int round = 0; round < 2000; ++round) {
      const Lines messages = TraceFrom(from);
      if (std::find(messages.begin(), messages.end(), line) != messages.end()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Kills the peer: its provider closes nothing and rolls nothing back.
  void Kill() {
    Child_.Kill();
    Child_.Wait();
  }

 private:
  platform::TChildProcess Child_;
  std::string TraceFile_;
};

}  // namespace tamsora::test
