/*
 * Defines one constant table of value rules, including two text conversion callbacks, and hands
 * out a reference that stays valid while the program runs.
 */
#include "sqlite/sqlite_value_rules.h"

#include <string_view>

#include "runtime/text_conversion.h"

namespace tamsora::sqlite {

namespace {

// Text that does not parse as a number gives 0.0.
double RegionalFloat(std::string_view text) { return runtime::StrToFloatDef(text, 0.0); }
TDateTime RegionalDateTime(std::string_view text) {
  return runtime::StrToDateTimeDef(text, TDateTime());
}

constexpr data::TValueRules kRules{
    .NullReadsEmpty = false,
    .EmptyTextIsAbsent = true,
    .IsNullNeedsRecord = false,
    .TextToFloat = RegionalFloat,
    .TextToDateTime = RegionalDateTime,
};

}  // namespace

const data::TValueRules& SQLiteValueRules() noexcept { return kRules; }

}  // namespace tamsora::sqlite
