#include "second_key.h"

#include <algorithm>
#include <cstdlib>

#include "platform/core_dump.h"
#include "platform/terminal.h"
#include "tool_error.h"

namespace tamsora::tool {

namespace {

[[noreturn]] void Refuse(const std::string& message) { throw TToolError(kExitUsageError, message); }

std::string Prompted(const std::string& what) {
  KeepOutOfCoreDumps();
  const auto first = platform::ReadSecretLine("Type " + what + ": ");
  if (!first) Refuse("the prompt for " + what + " needs a terminal");
  const auto second = platform::ReadSecretLine("Type " + what + " again: ");
  if (!second) Refuse("the prompt for " + what + " needs a terminal");
  if (*first != *second) Refuse("the two keys typed for " + what + " differ");
  if (IsBlankKey(*first)) Refuse(what + " typed at the prompt is empty or blank");
  return *first;
}

}  // namespace

void KeepOutOfCoreDumps() {
  if (!platform::ForbidCoreDumps()) Refuse("cannot keep the key out of core dumps");
}

bool IsBlankKey(const std::string& key) {
  return std::all_of(key.begin(), key.end(),
                     [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

void AddSecondKeyOptions(CLI::App& command, TSecondKeyOptions& options, const std::string& name,
                         const std::string& what) {
  command
      .add_option("--" + name + "-env", options.KeyVariable,
                  "environment variable holding " + what + " (\"\" for none)")
      ->capture_default_str();
  command.add_flag("--ask-" + name, options.AskKey, "prompt for " + what + " (no echo, twice)");
}

std::optional<std::string> SecondKeyFromUser(const TSecondKeyOptions& options,
                                             const std::string& what) {
  if (options.AskKey) return Prompted(what);
  if (options.KeyVariable.empty()) return std::nullopt;
  const char* value = std::getenv(options.KeyVariable.c_str());
  if (value == nullptr) return std::nullopt;
  KeepOutOfCoreDumps();
  std::string key(value);
  if (IsBlankKey(key)) Refuse("the key in " + options.KeyVariable + " is empty or blank");
  return key;
}

}  // namespace tamsora::tool
