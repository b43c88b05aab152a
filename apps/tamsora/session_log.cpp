#include "session_log.h"

#include <algorithm>
#include <utility>

namespace tamsora::tool {

void TSessionLog::StartRecording() {
  const std::scoped_lock guard(Lock_);
  Recording_ = true;
}

std::vector<hostkit::TDBLogCall> TSessionLog::StopRecording() {
  const std::scoped_lock guard(Lock_);
  Recording_ = false;
  return std::exchange(Recorded_, {});
}

std::vector<std::string> TSessionLog::ErrorTexts() const {
  const std::scoped_lock guard(Lock_);
  return ErrorTexts_;
}

void TSessionLog::Log(hostkit::TDBLogCall call) {
  const std::scoped_lock guard(Lock_);
  if (Echo_ != nullptr) hostkit::WriteDBLogLine(*Echo_, call);
  if (call.Method == "LogError" &&
      std::find(ErrorTexts_.begin(), ErrorTexts_.end(), call.Text) == ErrorTexts_.end()) {
    ErrorTexts_.push_back(call.Text);
  }
  if (Recording_) Recorded_.push_back(std::move(call));
}

}  // namespace tamsora::tool
