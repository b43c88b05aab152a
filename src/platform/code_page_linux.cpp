/*
 * Answers code-set questions through iconv and separate locale objects, leaving the process's own
 * locale unchanged. LoadSingleByteTable converts each of the 256 byte values on its own and judges
 * the code set by the outcome. UpperCaseCodePoint handles ASCII by arithmetic and asks one shared
 * Unicode locale for the rest.
 */
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <wctype.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/code_page.h"

namespace tamsora::platform {

namespace {

struct LocaleDeleter {
  void operator()(locale_t locale) const noexcept { freelocale(locale); }
};
using LocaleHandle = std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleDeleter>;

class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from) : Handle_(iconv_open(to, from)) {}
  ~IconvHandle() {
    if (IsOpen()) iconv_close(Handle_);
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;

  // iconv_open reports failure as -1 cast to iconv_t, so a null test would miss it.
  [[nodiscard]] bool IsOpen() const noexcept { return Handle_ != reinterpret_cast<iconv_t>(-1); }
  [[nodiscard]] iconv_t Get() const noexcept { return Handle_; }

 private:
  iconv_t Handle_;
};

// The Unicode locale for upper-casing, created once; null when the system has none.
locale_t UnicodeLocale() noexcept {
  // A null result is kept as well, so a system without either locale is not asked again.
  static const LocaleHandle locale = [] {
    locale_t handle = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (handle == static_cast<locale_t>(nullptr)) {
      handle = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(nullptr));
    }
    return LocaleHandle(handle);
  }();
  return locale.get();
}

}  // namespace

std::string LocaleCodeSet() {
  const LocaleHandle environment(newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr)));
  const char* name = environment ? nl_langinfo_l(CODESET, environment.get()) : nl_langinfo(CODESET);
  // Copied while environment is alive, since freeing the locale may invalidate the name.
  return name != nullptr ? std::string(name) : std::string();
}

bool LoadSingleByteTable(const std::string& codeSet, std::array<char32_t, 256>& table) {
  const IconvHandle converter("UTF-32LE", codeSet.c_str());
  if (!converter.IsOpen()) return false;
  for (unsigned byte = 0; byte < 256; ++byte) {
    iconv(converter.Get(), nullptr, nullptr, nullptr, nullptr);  // initial shift state
    char input = static_cast<char>(byte);
    unsigned char output[16] = {};
    char* in = &input;
    char* out = reinterpret_cast<char*>(output);
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof output;
    const std::size_t result = iconv(converter.Get(), &in, &inLeft, &out, &outLeft);
    if (result == static_cast<std::size_t>(-1)) {
      if (errno == EINVAL) return false;  // an incomplete sequence: a multi-byte code set
      table[byte] = kUnmappedByte;
      continue;
    }
    // One code point takes exactly 4 bytes in UTF-32LE.
    if (sizeof output - outLeft != 4) {  // no character, or a sequence of several
      table[byte] = kUnmappedByte;
      continue;
    }
    // Assembled byte by byte, so the host's byte order does not matter: 0x80 in CP1252 yields AC
    // 20 00 00, hence 0x20AC.
    table[byte] = static_cast<char32_t>(output[0]) | static_cast<char32_t>(output[1]) << 8 |
                  static_cast<char32_t>(output[2]) << 16 | static_cast<char32_t>(output[3]) << 24;
  }
  return true;
}

char32_t UpperCaseCodePoint(char32_t c) noexcept {
  if (c < 0x80) return c >= U'a' && c <= U'z' ? c - (U'a' - U'A') : c;
  const locale_t locale = UnicodeLocale();
  // Values past the last code point, kUnmappedByte among them, come back unchanged.
  if (locale == static_cast<locale_t>(nullptr) || c > 0x10FFFF) return c;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), locale));
}

}  // namespace tamsora::platform
