// A progress line on stderr for long work: items done (of a known total, when there is one),
// the rate and the time left. Drawn at most ten times a second and cleared when done; off when
// stderr is not a terminal or the user asked for quiet. Used by one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tamsora::tool {

class TProgressBar {
 public:
  // total 0: unknown. enabled false: draws nothing (IsDrawing is then false).
  TProgressBar(std::string what, std::int64_t total, bool enabled);
  // Clears the line when it was drawn.
  ~TProgressBar();
  TProgressBar(const TProgressBar&) = delete;
  TProgressBar& operator=(const TProgressBar&) = delete;

  // Whether progress is shown: the user did not ask for quiet and stderr is a terminal.
  [[nodiscard]] static bool ShouldShow(bool quiet);

  // One more item done.
  void Advance(std::int64_t count = 1);
  // Clears the line (idempotent).
  void Finish();
  bool IsDrawing() const { return Enabled_; }

  // The line for done items of total after elapsed seconds, e.g. "rows 500/2000 25% 1000/s
  // ETA 2s". Pure function.
  static std::string Line(const std::string& what, std::int64_t done, std::int64_t total,
                          double elapsedSeconds);

 private:
  void Draw();

  std::string What_;
  std::int64_t Total_;
  std::int64_t Done_ = 0;
  bool Enabled_;
  bool Drawn_ = false;
  std::chrono::steady_clock::time_point Start_;
  std::chrono::steady_clock::time_point LastDraw_;
};

}  // namespace tamsora::tool
