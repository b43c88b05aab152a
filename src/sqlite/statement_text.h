// How the provider checks a statement's text before it reaches the engine and how it quotes
// that text in error messages. Pure functions; callable from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/message_text.h"

namespace tamsora::sqlite {

// The most bytes of a statement (or of an engine message, which may quote it) that an error
// message or LogError carries.
inline constexpr std::size_t kMaxSQLInMessage = runtime::kMaxTextInMessage;

// text as an error message quotes it (runtime::TextForMessage: cut past kMaxSQLInMessage bytes,
// zero bytes written as \0).
[[nodiscard]] std::string SQLForMessage(std::string_view text);

// Raises ESqliteException "Error executing SQL.\rThe statement text contains a zero byte at
// position P.\r\"sql\"" (P 1-based, sql as SQLForMessage quotes it) when sql holds a zero byte:
// the engine reads a statement up to its first zero byte, so such a text would run something
// shorter than the caller wrote. Does nothing otherwise.
void RefuseZeroByteInSQL(std::string_view sql);

}  // namespace tamsora::sqlite
