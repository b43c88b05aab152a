// XML data packets (DATAPACKET Version 2.0): reading into a new store and writing the canonical
// one-line form. The reader is lenient where other writers differ (indentation, comments,
// processing instructions, ROWDATA written empty, attributes of undeclared fields, empty numbers
// read as NULL, type names in any case) and strict about structure. Pure functions over their
// arguments; safe from any thread as long as the code page is not being changed.
#pragma once

#include <string>
#include <string_view>

#include "clientdata/record_store.h"

namespace tamsora::clientdata {

// Reads a packet. UTF-8 when it starts with a byte-order mark or declares encoding="UTF-8", and
// is valid UTF-8; otherwise its bytes are taken as the module's 8-bit code page. Throws
// XQException "XML data packet: <what> at offset <n>" for malformed or hostile input and for
// anything past the limits of packet_limits.h. Where ROWDATA holds nothing but empty ROW elements
// and blanks, the rows are parsed a slice of about 64 KiB at a time into one reused tree, so
// memory stays near the store's own size; any other packet, and any packet with an error, is
// read as one tree of the whole document (which gives the error and its offset).
[[nodiscard]] TDataPacket ReadXmlPacket(std::string_view xml);

// The canonical packet of store and params: the header of the chosen form, two spaces, then the
// whole packet on one line. Text is written in UTF-8 when utf8, else as the 8-bit bytes. Throws
// XQException for a field type without an XML form.
[[nodiscard]] std::string WriteXmlPacket(const TRecordStore& store, const TPacketParams& params,
                                         bool utf8);

}  // namespace tamsora::clientdata
