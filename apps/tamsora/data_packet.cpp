/*
 * Moves rows between data sets, client datasets and packet bytes held in a string. On the way out,
 * ClientDataSetOf fills a client dataset, PacketOf takes its bytes and WritePacketFile stores
 * them. On the way in, ReadPacketFile fetches the bytes and LoadPacket picks the setter by their
 * first four. Both directions get their client dataset from the current host, so that must be set
 * up first.
 */
#include "data_packet.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/bounded_read.h"
#include "tamsora/hostkit/host.h"
#include "tamsora/object.h"
#include "tamsora/packet_limits.h"
#include "tool_error.h"

namespace tamsora::tool {

namespace {

// The first bytes of every binary packet (the magic 0xBDE01996, little-endian).
constexpr char kBinaryMagic[] = {'\x96', '\x19', '\xE0', '\xBD'};

InterfacePtr<IDataSet> NewClientDataSet() {
  hostkit::THost* host = hostkit::THost::Current();
  if (host == nullptr) throw TToolError(kExitDataError, "no module is loaded for data packets");
  return host->CreateObjectForInterface<IDataSet>("IDataSet");
}

}  // namespace

InterfacePtr<IDataSet> ClientDataSetOf(IDataSet& rows) {
  InterfacePtr<IDataSet> clientDataSet = NewClientDataSet();
  const InterfacePtr<IInterface> source(static_cast<IInterface*>(&rows));
  // The method is named by a string, so a change of its name shows only when this runs, not when
  // it is compiled.
  InvokeMethod(*clientDataSet->GetObject(), "LoadFromDataSet", {Variant(source)});
  return clientDataSet;
}

std::string PacketOf(IDataSet& clientDataSet, TPacketForm form) {
  if (form == TPacketForm::Xml) return clientDataSet.GetXMLData();
  const Variant data = clientDataSet.GetData();
  const std::vector<std::uint8_t>& bytes = data.AsBytes();
  return {bytes.begin(), bytes.end()};
}

TPacketForm PacketFormOf(const std::string& packet) {
  // The length is given because the array has no terminating zero.
  const std::string magic(kBinaryMagic, sizeof kBinaryMagic);
  // A packet shorter than the magic, even an empty one, compares unequal and counts as XML.
  return packet.compare(0, magic.size(), magic) == 0 ? TPacketForm::Binary : TPacketForm::Xml;
}

InterfacePtr<IDataSet> LoadPacket(std::string packet) {
  InterfacePtr<IDataSet> clientDataSet = NewClientDataSet();
  if (PacketFormOf(packet) == TPacketForm::Binary) {
    std::vector<std::uint8_t> bytes(packet.begin(), packet.end());
    // Gives up the string's buffer before the dataset takes the bytes, so that a large packet is
    // not held here twice while it loads; clear() would keep the capacity.
    packet = std::string();
    clientDataSet->SetData(Variant::ByteArray(std::move(bytes)));
  } else {
    clientDataSet->SetXMLData(packet);
  }
  return clientDataSet;
}

std::string ReadPacketFile(const std::string& file) {
  constexpr std::size_t kLimit = kMaxPacketBytes;
  const std::string limit =
      std::to_string(kLimit) + " bytes (" + std::to_string(kLimit >> 20) + " MiB) of a data packet";
  platform::TBoundedRead read =
      file == "-" ? platform::ReadStandardInputUpTo(kLimit) : platform::ReadFileUpTo(file, kLimit);
  switch (read.Outcome) {
    case platform::TBoundedRead::TOutcome::Read:
      // A member of a local is not moved by a plain return, so without std::move the whole content
      // would be copied.
      return std::move(read.Bytes);
    case platform::TBoundedRead::TOutcome::TooLarge:
      throw TToolError(kExitDataError,
                       file + ": " +
                           (read.Size > 0 ? std::to_string(read.Size) + " bytes, over the limit of "
                                          : "more than the limit of ") +
                           limit + " (nothing was imported)");
    // Leaves the switch for the throw at the end, the one place that reports the system's error.
    case platform::TBoundedRead::TOutcome::Failed:
      break;
  }
  throw TToolError(kExitDataError, "cannot read " + file + ": " + read.Error);
}

void WritePacketFile(const std::string& file, const std::string& packet,
                     platform::TOutputFile::TAccess access) {
  platform::TOutputFile output = platform::TOutputFile::Open(file, access);
  // The order matters: each step runs only if the one before succeeded, so a partly written output
  // is never committed.
  if (!output.IsOpen() || !output.Write(packet.data(), packet.size()) || !output.Commit()) {
    throw TToolError(kExitDataError, "cannot write " + file + ": " + output.Error());
  }
}

}  // namespace tamsora::tool
