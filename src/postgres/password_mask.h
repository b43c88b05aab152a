// Masking of passwords in the texts that the client library and the server return, where a
// password stands, not wherever its characters happen to occur:
//   - the value of a password setting in a connection string the text quotes ("password="
//     with ASCII letter case ignored and blanks around "=", the value either '...'-quoted with
//     backslash escapes or running to the next blank, "&" or double quote);
//   - the password in a URI's user information ("scheme://user:password@host");
//   - a known password as a whole word: an occurrence touched on neither side by a letter, a
//     digit, "_" or a byte of a multi-byte character.
// Each is replaced by kPasswordMask. Pure functions; thread-safe.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tamsora::postgres {

inline constexpr std::string_view kPasswordMask = "********";

// text with the passwords in it masked; empty entries of passwords are skipped.
[[nodiscard]] std::string MaskPasswords(std::string_view text,
                                        std::initializer_list<std::string_view> passwords);

}  // namespace tamsora::postgres
