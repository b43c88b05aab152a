// The fifteen basic memory and string routines that the module reaches through one table, so
// that the module's start-up can redirect each of them to the host's own version (the host's
// TFastRoutineTable). Callers use the functions below and never see where a routine runs. The
// table starts with the module's own routines and changes only during start-up, on the loading
// thread before any other thread runs module code; afterwards it is only read, so every
// routine may be called from any thread. A redirection is never undone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tamsora/host_link.h"

namespace tamsora::common {

namespace fast_detail {
// The table every call goes through. Written only by RedirectFastRoutines.
extern constinit TFastRoutineTable Routines;
}  // namespace fast_detail

// The module's own routines (the table's initial contents).
const TFastRoutineTable& OwnFastRoutines() noexcept;
// The routines in use now.
inline const TFastRoutineTable& FastRoutines() noexcept { return fast_detail::Routines; }

// Start-up: each non-nil entry of host replaces the routine of its row; Move only while it is
// still the module's own (an existing redirection stays). Precondition: no other thread is
// inside the module.
void RedirectFastRoutines(const TFastRoutineTable& host) noexcept;

// The routines, as TFastRoutineTable documents them.
inline void Move(const void* source, void* dest, std::size_t count) {
  fast_detail::Routines.Move(source, dest, count);
}
inline std::string StringReplace(const std::string& text, const std::string& oldPattern,
                                 const std::string& newPattern, TReplaceFlags flags) {
  return fast_detail::Routines.StringReplace(text, oldPattern, newPattern, flags);
}
inline bool CompareMem(const void* first, const void* second, std::size_t length) {
  return fast_detail::Routines.CompareMem(first, second, length);
}
inline std::int32_t CompareStr(const std::string& first, const std::string& second) {
  return fast_detail::Routines.CompareStr(first, second);
}
inline std::int32_t CompareText(const std::string& first, const std::string& second) {
  return fast_detail::Routines.CompareText(first, second);
}
inline void FillChar(void* dest, std::size_t count, std::uint8_t value) {
  fast_detail::Routines.FillChar(dest, count, value);
}
inline std::string LowerCase(const std::string& text) {
  return fast_detail::Routines.LowerCase(text);
}
inline std::string UpperCase(const std::string& text) {
  return fast_detail::Routines.UpperCase(text);
}
inline std::int32_t Pos(const std::string& sub, const std::string& text) {
  return fast_detail::Routines.Pos(sub, text);
}
inline std::int32_t PosEx(const std::string& sub, const std::string& text,
                          std::int32_t offset = 1) {
  return fast_detail::Routines.PosEx(sub, text, offset);
}
inline std::int32_t StrComp(const char* first, const char* second) {
  return fast_detail::Routines.StrComp(first, second);
}
inline char* StrCopy(char* dest, const char* source) {
  return fast_detail::Routines.StrCopy(dest, source);
}
inline std::int32_t StrIComp(const char* first, const char* second) {
  return fast_detail::Routines.StrIComp(first, second);
}
// Precondition: text is not nil.
inline std::size_t StrLen(const char* text) { return fast_detail::Routines.StrLen(text); }
inline std::int32_t StrToInt(const std::string& text) {
  return fast_detail::Routines.StrToInt(text);
}

}  // namespace tamsora::common
