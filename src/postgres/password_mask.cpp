#include "postgres/password_mask.h"

#include <cstddef>

#include "common/string_utils.h"

namespace tamsora::postgres {

namespace {

bool IsWordByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
         (byte >= 'A' && byte <= 'Z') || byte == '_' || byte >= 0x80;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The end of the password setting's value that starts at from (the closing quote of a quoted
// value is not part of it).
std::size_t SettingValueEnd(std::string_view text, std::size_t from, bool quoted) {
  std::size_t at = from;
  if (quoted) {
    while (at < text.size() && text[at] != '\'') at += text[at] == '\\' ? std::size_t{2} : 1;
    return at < text.size() ? at : text.size();
  }
  while (at < text.size() && !IsBlank(text[at]) && text[at] != '&' && text[at] != '"') ++at;
  return at;
}

// Masks the values of "password=" settings.
std::string MaskSettings(std::string_view text) {
  static constexpr std::string_view kKeyword = "password";
  std::string out;
  std::size_t copied = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (!common::TextEqualsNoCase(text.substr(at, kKeyword.size()), kKeyword)) continue;
    std::size_t value = at + kKeyword.size();
    while (value < text.size() && IsBlank(text[value])) ++value;
    if (value >= text.size() || text[value] != '=') continue;
    ++value;
    while (value < text.size() && IsBlank(text[value])) ++value;
    const bool quoted = value < text.size() && text[value] == '\'';
    if (quoted) ++value;
    const std::size_t end = SettingValueEnd(text, value, quoted);
    if (end == value) continue;
    out.append(text, copied, value - copied);
    out += kPasswordMask;
    copied = end;
    at = end;
  }
  out.append(text, copied);
  return out;
}

// Masks the password of every "scheme://user:password@" user information.
std::string MaskUriUserInfo(std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  for (std::size_t scheme = text.find("://"); scheme != std::string_view::npos;
       scheme = text.find("://", scheme + 3)) {
    const std::size_t authority = scheme + 3;
    std::size_t end = authority;
    while (end < text.size() && !IsBlank(text[end]) && text[end] != '/' && text[end] != '?' &&
           text[end] != '#' && text[end] != '"' && text[end] != '\'') {
      ++end;
    }
    const std::size_t at = text.rfind('@', end == authority ? authority : end - 1);
    if (at == std::string_view::npos || at < authority) continue;
    const std::size_t colon = text.find(':', authority);
    if (colon == std::string_view::npos || colon >= at || colon < copied) continue;
    out.append(text, copied, colon + 1 - copied);
    out += kPasswordMask;
    copied = at;
  }
  out.append(text, copied);
  return out;
}

// Masks every whole-word occurrence of password.
std::string MaskWholeWords(std::string_view text, std::string_view password) {
  std::string out;
  std::size_t copied = 0;
  for (std::size_t at = text.find(password); at != std::string_view::npos;
       at = text.find(password, at + 1)) {
    if (at < copied) continue;
    const std::size_t end = at + password.size();
    if ((at > 0 && IsWordByte(text[at - 1])) || (end < text.size() && IsWordByte(text[end]))) {
      continue;
    }
    out.append(text, copied, at - copied);
    out += kPasswordMask;
    copied = end;
  }
  out.append(text, copied);
  return out;
}

}  // namespace

std::string MaskPasswords(std::string_view text,
                          std::initializer_list<std::string_view> passwords) {
  std::string masked = MaskUriUserInfo(MaskSettings(text));
  for (std::string_view password : passwords) {
    if (!password.empty()) masked = MaskWholeWords(masked, password);
  }
  return masked;
}

}  // namespace tamsora::postgres
