#include "postgres/postgres_value_rules.h"

#include <string_view>

#include "postgres/server_text.h"
#include "runtime/text_conversion.h"

namespace tamsora::postgres {

namespace {

double TextToFloat(std::string_view text) {
  double value = 0;
  if (ParseServerFloat(text, value)) return value;
  return runtime::StrToFloatDef(text, 0.0);
}

TDateTime TextToDateTime(std::string_view text) {
  TDateTime value;
  if (ParseServerDateTime(text, value)) return value;
  return runtime::StrToDateTimeDef(text, TDateTime());
}

constexpr data::TValueRules kRules{
    .NullReadsEmpty = true,
    .EmptyTextIsAbsent = false,
    .IsNullNeedsRecord = true,
    .TextToFloat = TextToFloat,
    .TextToDateTime = TextToDateTime,
};

}  // namespace

const data::TValueRules& PostgresValueRules() noexcept { return kRules; }

}  // namespace tamsora::postgres
