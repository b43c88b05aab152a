// A second database key that a command takes besides the provider's own: the new key of a
// rotation, or the key of a backup copy. Like the provider's key it never comes from the
// command line: from an environment variable or a prompt without echo. Used by one thread.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

namespace tamsora::tool {

struct TSecondKeyOptions {
  // The environment variable that holds the key ("" for none).
  std::string KeyVariable;
  // Prompt for the key (typed twice: a mistyped key would lock the data away).
  bool AskKey = false;
};

// Whether key is empty or nothing but blanks (bytes up to the space): such a key would open or
// write a database without encryption, so no key source of the tool takes it.
[[nodiscard]] bool IsBlankKey(const std::string& key);

// Makes the process not dumpable from now on, before a key or a password is held; throws
// TToolError (usage) when it cannot.
void KeepOutOfCoreDumps();

// Adds --<name>-env (defaulting to options.KeyVariable as given) and --ask-<name> to command;
// what names the key in their help ("the new database key").
void AddSecondKeyOptions(CLI::App& command, TSecondKeyOptions& options, const std::string& name,
                         const std::string& what);

// The key as the user gave it; nothing when neither the prompt was asked for nor the variable
// is set. From the moment a key is read the process is not dumpable. Throws TToolError (usage)
// for an empty or blank key, a prompt without a terminal and two typed keys that differ.
[[nodiscard]] std::optional<std::string> SecondKeyFromUser(const TSecondKeyOptions& options,
                                                           const std::string& what);

}  // namespace tamsora::tool
