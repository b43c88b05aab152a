// A program run on a real pseudo-terminal, as a user runs it in a terminal window: its standard
// input, output and error are the terminal's, what the test types reaches it as keystrokes, and
// everything it writes (the terminal's echo included) is collected. Used by one thread.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tamsora::test {

class TTerminalSession {
 public:
  // Starts program with arguments on a new pseudo-terminal; environment entries are added to
  // this process's environment (TERM is "dumb" unless given). Started() tells whether it ran.
  TTerminalSession(const std::string& program, const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& environment = {});
  // Ends a program still running (SIGKILL) and closes the terminal.
  ~TTerminalSession();
  TTerminalSession(const TTerminalSession&) = delete;
  TTerminalSession& operator=(const TTerminalSession&) = delete;

  [[nodiscard]] bool Started() const { return Child_ > 0; }
  // Types text (a line end is "\n", as the Enter key sends it).
  void Type(const std::string& text);
  // Reads what the program writes until the output since the last WaitFor that found its text
  // holds text; false when it does not within ten seconds or the program ends first.
  [[nodiscard]] bool WaitFor(const std::string& text);
  // Everything written since the last WaitFor that found its text, up to and including it.
  [[nodiscard]] const std::string& Seen() const { return Seen_; }
  // Everything the program wrote so far.
  [[nodiscard]] const std::string& Output() const { return Output_; }
  // Reads on until the program ends (ten seconds at most) and returns its exit status; -1 when
  // it did not end in time or was killed.
  int Wait();

 private:
  // Reads what is there within timeoutMs; false at the end of the output.
  bool ReadSome(int timeoutMs);

  int Terminal_ = -1;
  int Child_ = -1;
  std::string Output_;
  std::size_t Mark_ = 0;  // where the output since the last found text begins
  std::string Seen_;
};

}  // namespace tamsora::test
