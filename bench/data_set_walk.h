// The walk the result-set benchmarks share: every value of a result read through IField, the
// way a host reads one, reduced to a checksum so that nothing is optimised away.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tamsora/data_set.h"

namespace tamsora::bench {

// Reads every value of result, integers and floats as numbers and everything else as text (its
// length counted), or with numbersOnly the integer and float columns alone.
inline double Walk(IDataSet& result, bool numbersOnly = false) {
  const std::int32_t count = result.GetFieldCount();
  std::vector<InterfacePtr<IField>> fields;
  std::vector<TFieldType> types;
  fields.reserve(static_cast<std::size_t>(count));
  types.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    fields.push_back(result.GetField(i));
    types.push_back(fields.back()->GetDataType());
  }
  double sum = 0;
  for (result.First(); !result.Eof(); result.Next()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      switch (types[i]) {
        case TFieldType::ftLargeInt:
          sum += static_cast<double>(fields[i]->GetAsInteger());
          break;
        case TFieldType::ftFloat:
          sum += fields[i]->GetAsFloat();
          break;
        default:
          if (!numbersOnly) sum += static_cast<double>(fields[i]->GetAsString().size());
      }
    }
  }
  return sum;
}

}  // namespace tamsora::bench
