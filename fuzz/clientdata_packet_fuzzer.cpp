// Feeds arbitrary bytes to the client dataset's XML and binary packet readers (the first byte
// chooses: even XML, odd binary). A load either succeeds or throws XQException and leaves the
// dataset closed; a loaded dataset writes a binary packet that reads back to the same packet,
// and, where it has an XML form, an XML packet that reads back to the same packets. Anything else
// (a crash, a sanitizer report, another exception type, a broken round trip) is a finding. A
// packet with a change log also writes its delta, which loads, and undoes every change.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "clientdata/client_data_set.h"
#include "runtime/code_page.h"
#include "tamsora/exceptions.h"

namespace {

using tamsora::XQException;
using tamsora::clientdata::TClientDataSet;

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  tamsora::runtime::SetAnsiCodePage(tamsora::runtime::kCodePageUtf8);
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  TClientDataSet dataSet;
  try {
    if ((data[0] & 1U) == 0) {
      dataSet.SetXMLData(
          std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
    } else {
      dataSet.SetData(input);
    }
  } catch (const XQException&) {
    Require(!dataSet.Active());
    return 0;
  }
  // Either form may be out of reach for a dataset (a name too long for the binary form, a name or
  // type without an XML form); what is written reads back the same.
  std::vector<std::uint8_t> packet;
  try {
    packet = dataSet.GetData();
  } catch (const XQException&) {
  }
  if (!packet.empty()) {
    TClientDataSet fromBinary;
    fromBinary.SetData(packet);
    Require(fromBinary.GetData() == packet);
  }
  std::string xml;
  try {
    xml = dataSet.GetXMLData();
  } catch (const XQException&) {
    return 0;
  }
  TClientDataSet fromXml;
  fromXml.SetXMLData(xml);
  Require(fromXml.GetXMLData() == xml);
  if (!packet.empty()) Require(fromXml.GetData() == packet);
  // A change log read from the packet gives a delta that loads, and undoes to no change at all.
  if (dataSet.ChangeCount() > 0) {
    TClientDataSet fromDelta;
    fromDelta.SetXMLData(dataSet.DeltaXML());
    dataSet.CancelUpdates();
    Require(dataSet.ChangeCount() == 0);
    Require(dataSet.GetXMLData().find("CHANGE_LOG") == std::string::npos);
  }
  return 0;
}
