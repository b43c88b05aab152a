/*
 * Turns integers into Currency and raises the shared conversion error for floats.
 */
#include "data/field_number.h"

#include "runtime/text_conversion.h"
#include "tamsora/exceptions.h"

namespace tamsora::data {

void RaiseInvalidFloatOperation() { throw EConvertError("Invalid floating point operation"); }

Currency CurrencyFromInteger(std::int64_t value) {
  std::int64_t scaled = 0;
  // 12 gives 120000. The builtin reports an overflow instead of wrapping the product.
  if (__builtin_mul_overflow(value, std::int64_t{10000}, &scaled)) {
    return runtime::CurrencyFromDouble(static_cast<double>(value));
  }
  return Currency::FromScaled(scaled);
}

}  // namespace tamsora::data
