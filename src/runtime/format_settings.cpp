/*
 * Holds the settings in one object, created with its defaults at first use; setting and resetting
 * assign into it, so references already handed out see the change.
 */
#include "runtime/format_settings.h"

#include <utility>

namespace tamsora::runtime {

namespace {

TFormatSettings& Current() noexcept {
  static TFormatSettings settings;
  return settings;
}

}  // namespace

const TFormatSettings& FormatSettings() noexcept { return Current(); }

void SetFormatSettings(TFormatSettings settings) { Current() = std::move(settings); }

void ResetFormatSettings() { Current() = TFormatSettings{}; }

}  // namespace tamsora::runtime
