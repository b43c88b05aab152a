// The description of a client dataset's fields and parameters, as data packets carry them: the
// field definitions (with the nested fields of a nested dataset) and the dataset parameters.
// Plain values; one instance is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clientdata/field_type.h"

namespace tamsora::clientdata {

// Name/value pairs in the order a packet holds them.
using TAttributeList = std::vector<std::pair<std::string, std::string>>;

// Dataset parameters: the attributes of PARAMS (LCID, CHANGE_LOG, ...) and its PARAM children,
// each kept as its attribute list, so that a packet written back carries them unchanged.
struct TPacketParams {
  TAttributeList Attributes;
  std::vector<TAttributeList> Children;
  friend bool operator==(const TPacketParams&, const TPacketParams&) = default;
};

struct TFieldDef {
  std::string Name;      // the field's name
  std::string AttrName;  // the name of its attribute in XML rows (see AttrNameFor)
  TFieldType DataType = TFieldType::ftUnknown;
  // Characters for 8-bit and wide strings, bytes for ftBytes and blobs (0: not declared),
  // precision for ftBCD and ftFMTBcd.
  std::int32_t Size = 0;
  std::int32_t Decimals = 0;  // the scale of ftBCD and ftFMTBcd
  bool ReadOnly = false;
  bool Required = false;
  bool Hidden = false;
  bool LinkField = false;
  // The field is part of the key that finds its row when changes are applied to a table (not
  // carried by packets; without any, the table's primary key is the key).
  bool InKey = false;
  std::vector<TAttributeList> Params;  // field-level PARAM children (ORIGIN, ...)
  std::vector<TFieldDef> Children;     // the fields of a nested dataset
  TPacketParams ChildParams;           // the parameters of a nested dataset
  friend bool operator==(const TFieldDef&, const TFieldDef&) = default;
};

// The XML attribute name of a field: name with space, "(", ")", "#", "*", "!", "$", "%" and "?"
// replaced by "_".
[[nodiscard]] std::string AttrNameFor(std::string_view name);

}  // namespace tamsora::clientdata
