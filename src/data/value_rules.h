// TValueRules: where the providers' result sets differ in how their fields read and write a
// value; everything else is the one conversion of data_field.cpp. Each provider defines one
// constant table of these and hands it to its result set. Immutable; safe on any thread.
#pragma once

#include <string_view>

#include "tamsora/types.h"

namespace tamsora::data {

struct TValueRules {
  // True: an SQL NULL reads as the reader's empty value (Null, False, 0, "", 0.0, an empty
  // stream, day 0) whatever its column, and SetValue of Null or Empty stores an SQL NULL.
  // False: an SQL NULL reads as the empty value its column keeps (0 reads "0"), and SetValue
  // converts Null like any other value.
  bool NullReadsEmpty;
  // True: a text column given an empty text keeps the absent text, which GetValue reads as
  // Null; False: it keeps the empty text.
  bool EmptyTextIsAbsent;
  // True: GetIsNull throws like every value operation without a current record (or once the
  // data set is gone); False: it is then False.
  bool IsNullNeedsRecord;
  // A text or blob read as a float (GetAsFloat, GetAsCurrency) and as a date and time.
  double (*TextToFloat)(std::string_view text);
  TDateTime (*TextToDateTime)(std::string_view text);
};

}  // namespace tamsora::data
