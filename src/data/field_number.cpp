#include "data/field_number.h"

#include "runtime/text_conversion.h"
#include "tamsora/exceptions.h"

namespace tamsora::data {

std::int32_t Low32(std::int64_t value) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

std::int64_t TruncToInt64(double value) {
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (!(value >= -kLimit && value < kLimit)) {
    throw EConvertError("Invalid floating point operation");
  }
  return static_cast<std::int64_t>(value);
}

Currency CurrencyFromInteger(std::int64_t value) {
  std::int64_t scaled = 0;
  if (__builtin_mul_overflow(value, std::int64_t{10000}, &scaled)) {
    return runtime::CurrencyFromDouble(static_cast<double>(value));
  }
  return Currency::FromScaled(scaled);
}

}  // namespace tamsora::data
