// Feeds arbitrary text to the client dataset's filter expression parser and index field lists:
// the input up to its first newline is a filter, the rest an index field list, over a fixed
// dataset of mixed field kinds. A setting either takes effect or throws XQException and changes
// nothing; once set, navigation shows exactly RecordCount records, each of which Locate finds
// again, and dropping the filter shows every record. Anything else (a crash, a sanitizer report,
// another exception type, a broken invariant) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "clientdata/client_data_set.h"
#include "runtime/code_page.h"
#include "tamsora/exceptions.h"

namespace {

using tamsora::Variant;
using tamsora::XQException;
using tamsora::clientdata::TClientDataSet;
using tamsora::clientdata::TFieldType;

constexpr std::int32_t kRecords = 24;

void Require(bool condition) {
  if (!condition) std::abort();
}

void Fill(TClientDataSet& d) {
  d.AddFieldDef("Id", TFieldType::ftInteger);
  d.AddFieldDef("Name", TFieldType::ftString, 8);
  d.AddFieldDef("W", TFieldType::ftWideString, 8);
  d.AddFieldDef("Amount", TFieldType::ftFloat);
  d.AddFieldDef("Price", TFieldType::ftBCD, 10);
  d.FieldDefs().back().Decimals = 2;
  d.AddFieldDef("Flag", TFieldType::ftBoolean);
  d.CreateDataSet();
  const char* names[] = {"ann", "Bob", "cy", "", "d\xC3\xA9z", "Eve"};
  for (std::int32_t i = 0; i < kRecords; ++i) {
    d.Append();
    d.Field(0).SetAsInteger(i);
    if (i % 5 != 4) d.Field(1).SetAsString(names[i % 6]);
    if (i % 3 != 2) d.Field(2).SetAsString(names[(i + 2) % 6]);
    if (i % 4 != 3) d.Field(3).SetAsFloat((i % 7) * 0.5 - 1);
    d.Field(4).SetAsString(std::to_string(i * 3 % 11) + ".25");
    d.Field(5).SetAsBoolean(i % 2 == 0);
    d.Post();
  }
}

std::int32_t Walk(TClientDataSet& d) {
  std::int32_t count = 0;
  for (d.First(); !d.Eof(); d.Next()) {
    ++count;
    Require(d.RecNo() == count);
  }
  Require(count == d.RecordCount());
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tamsora::runtime::SetAnsiCodePage(tamsora::runtime::kCodePageUtf8);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view filter = input.substr(0, newline);
  const std::string_view index =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  TClientDataSet d;
  Fill(d);
  try {
    d.SetIndexFieldNames(index);
  } catch (const XQException&) {
    Require(d.IndexFieldNames().empty());
  }
  try {
    d.SetFilter(filter);
  } catch (const XQException&) {
    Require(d.Filter().empty());
  }
  d.SetFiltered(true);
  const std::int32_t shown = Walk(d);
  Require(shown <= kRecords);
  for (std::int32_t recNo = 1; recNo <= shown; ++recNo) {
    d.SetRecNo(recNo);
    const std::vector<Variant> key{Variant(d.Field(0).GetAsInteger())};
    const std::vector<Variant> name{d.Field(1).GetAsVariant()};
    Require(d.Locate("Id", key));
    Require(d.RecNo() == recNo);
    Require(d.Locate("Name", name));
    Require(d.Field(1).GetAsVariant() == name[0]);
  }
  d.SetFiltered(false);
  Require(Walk(d) == kRecords);
  return 0;
}
