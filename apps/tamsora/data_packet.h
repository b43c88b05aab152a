// Data packets in the tool: a data set turned into a packet through the module's client dataset
// (the class the host registry has for "IDataSet"), and a packet file's bytes loaded back into
// one. Needs the module loaded into this process's host, as a TProviderSession has it; the client
// datasets returned belong to that module and must be released before the session ends. Used by
// one thread.
#pragma once

#include <string>

#include "platform/output_file.h"
#include "tamsora/data_set.h"

namespace tamsora::tool {

enum class TPacketForm { Xml, Binary };

// A new client dataset holding the fields and every row of rows. Throws TToolError (data) when
// no module is loaded; the client dataset's errors (a result without fields, say) pass through.
[[nodiscard]] InterfacePtr<IDataSet> ClientDataSetOf(IDataSet& rows);

// The packet of a client dataset in form: the XML text or the binary packet's bytes.
[[nodiscard]] std::string PacketOf(IDataSet& clientDataSet, TPacketForm form);

// The form of packet by its content: binary when it starts with the binary packet's magic bytes,
// XML otherwise.
[[nodiscard]] TPacketForm PacketFormOf(const std::string& packet);

// A new client dataset loaded from packet (either form, told by its content); the packet's bytes
// are given up once loaded. A malformed packet throws the client dataset's XQException, which
// names what is wrong and where.
[[nodiscard]] InterfacePtr<IDataSet> LoadPacket(std::string packet);

// The whole content of a packet file (a regular file, or a stream such as a pipe; "-" for
// standard input), up to the packet readers' limit: a larger file is refused before it is read,
// a stream once it passes the limit. Throws TToolError (data) naming the file when it cannot be
// read or is too large.
[[nodiscard]] std::string ReadPacketFile(const std::string& file);
// Writes packet to file ("-" for standard output) whole or not at all, as platform::TOutputFile
// places it: a regular file is replaced by a new file made beside it (readable by its owner only
// for access OwnerOnly), so that a failure leaves it as it was; a device or a pipe is written in
// place. Throws TToolError (data) naming the file and the system's reason.
void WritePacketFile(const std::string& file, const std::string& packet,
                     platform::TOutputFile::TAccess access);

}  // namespace tamsora::tool
