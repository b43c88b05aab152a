/*
 * Draws and erases a one-line progress display on stderr. Advance counts every item but redraws
 * only when the bar is enabled and the interval has passed; Draw hands the counters and the
 * elapsed time to Line, which builds the text, and Finish, also run by the destructor, erases what
 * is on screen.
 */
#include "progress_bar.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/terminal.h"

namespace tamsora::tool {

namespace {
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
}

TProgressBar::TProgressBar(std::string what, std::int64_t total, bool enabled)
    : What_(std::move(what)),
      Total_(total),
      Enabled_(enabled),
      Start_(std::chrono::steady_clock::now()),
      LastDraw_(Start_) {}

TProgressBar::~TProgressBar() { Finish(); }

bool TProgressBar::ShouldShow(bool quiet) {
  return !quiet && platform::IsTerminal(platform::TStandardStream::Error);
}

void TProgressBar::Advance(std::int64_t count) {
  Done_ += count;
  if (!Enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // LastDraw_ starts at the construction time, so work that ends within 100 ms never draws
  // anything.
  if (now - LastDraw_ < kRedrawInterval) return;
  LastDraw_ = now;
  Draw();
}

void TProgressBar::Finish() {
  if (!Drawn_) return;
  Drawn_ = false;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
}

void TProgressBar::Draw() {
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - Start_).count();
  std::fprintf(stderr, "\r\033[K%s", Line(What_, Done_, Total_, elapsed).c_str());
  std::fflush(stderr);
  Drawn_ = true;
}

std::string TProgressBar::Line(const std::string& what, std::int64_t done, std::int64_t total,
                               double elapsedSeconds) {
  std::string line = what;
  line += ' ';
  line += std::to_string(done);
  if (total > 0) {
    line += '/';
    line += std::to_string(total);
    line += ' ';
    // Integer division rounds down: 1999 of 2000 shows 99%, and 100% appears only once done
    // reaches total.
    line += std::to_string(done * 100 / total);
    line += '%';
  }
  // Without elapsed time or finished items there is no rate, and the divisions below would have a
  // zero divisor.
  if (elapsedSeconds <= 0 || done <= 0) return line;
  const double rate = static_cast<double>(done) / elapsedSeconds;
  line += ' ';
  line += std::to_string(std::llround(rate));
  line += "/s";
  if (total > done) {
    line += " ETA ";
    line += std::to_string(std::llround(static_cast<double>(total - done) / rate));
    line += 's';
  }
  return line;
}

}  // namespace tamsora::tool
