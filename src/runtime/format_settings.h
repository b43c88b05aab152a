// The module-wide format settings that the number and date text conversions use (the stand-in
// for the platform's regional settings).
// Threads: every conversion reads the settings without a lock; change them only at configuration
// time, while no other thread converts.
#pragma once

#include <string>

namespace tamsora::runtime {

struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';  // digit grouping of Format's "%n" and "%m"
  char DateSeparator = '-';      // stands for "/" in the date formats
  char TimeSeparator = ':';      // stands for ":" in the time formats
  // Date and time formats in the tokens of FormatDateTime (text_conversion.h).
  std::string ShortDateFormat = "yyyy-mm-dd";
  std::string LongTimeFormat = "hh:nn:ss";
};

// The current settings. The reference stays valid for the life of the module; its contents change
// only through SetFormatSettings.
const TFormatSettings& FormatSettings() noexcept;

// Replaces the settings (configuration time only, see above).
void SetFormatSettings(TFormatSettings settings);

// Restores the defaults shown in TFormatSettings.
void ResetFormatSettings();

}  // namespace tamsora::runtime
