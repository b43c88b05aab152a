/*
 * Moves rows between data sets, packets and files, with the host's client dataset doing the
 * conversion in both directions. Outgoing rows go through ClientDataSetOf, PacketOf and
 * WritePacketFile; incoming bytes go through ReadPacketFile and LoadPacket, which picks the loader
 * by the leading bytes.
 */
#include "data_packet.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "hostkit/host.h"
#include "tamsora/object.h"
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
  InvokeMethod(*clientDataSet->GetObject(), "LoadFromDataSet", {Variant(source)});
  return clientDataSet;
}

std::string PacketOf(IDataSet& clientDataSet, TPacketForm form) {
  if (form == TPacketForm::Xml) return clientDataSet.GetXMLData();
  // The variant is kept in a local so that it outlives bytes, which may refer into it.
  const Variant data = clientDataSet.GetData();
  const std::vector<std::uint8_t>& bytes = data.AsBytes();
  return {bytes.begin(), bytes.end()};
}

TPacketForm PacketFormOf(const std::string& packet) {
  const std::string magic(kBinaryMagic, sizeof kBinaryMagic);
  // A packet shorter than the magic compares unequal, so an empty or three-byte one counts as XML.
  return packet.compare(0, magic.size(), magic) == 0 ? TPacketForm::Binary : TPacketForm::Xml;
}

InterfacePtr<IDataSet> LoadPacket(const std::string& packet) {
  InterfacePtr<IDataSet> clientDataSet = NewClientDataSet();
  if (PacketFormOf(packet) == TPacketForm::Binary) {
    clientDataSet->SetData(Variant::ByteArray({packet.begin(), packet.end()}));
  } else {
    clientDataSet->SetXMLData(packet);
  }
  return clientDataSet;
}

std::string ReadPacketFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string packet{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A file that did not open also yields no bytes, so this check is what tells it from an empty
  // file, which is returned as an empty string.
  if (!in.is_open() || in.bad()) throw TToolError(kExitDataError, "cannot read " + file);
  return packet;
}

void WritePacketFile(const std::string& file, const std::string& packet) {
  const std::string partial = file + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(packet.data(), static_cast<std::streamsize>(packet.size()));
    // Closing flushes the last buffered bytes, so a full disk may show only here; the stream is
    // tested afterwards for that reason.
    out.close();
    if (!out) {
      std::error_code ignored;
      // The error_code form reports a failure through its argument instead of throwing, so a
      // failed clean-up cannot hide the write error.
      std::filesystem::remove(partial, ignored);
      throw TToolError(kExitDataError, "cannot write " + file +
                                           " (check the directory exists "
                                           "and is writable)");
    }
  }
  std::error_code error;
  std::filesystem::rename(partial, file, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    throw TToolError(kExitDataError, "cannot write " + file + ": " + error.message());
  }
}

}  // namespace tamsora::tool
