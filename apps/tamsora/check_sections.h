// The parts of `tamsora check`'s report, in the order they are written. Each part writes its
// lines ("<part>: <value>", details indented by two spaces) and says whether the file passed
// it; the command exits 1 when any part did not. A part that cannot look at the file throws
// (the command then exits 1 with the error). Adding a part: a function of this type, listed in
// kCheckSections.
#pragma once

#include <ostream>

#include "tamsora/data_provider.h"

namespace tamsora::tool {

struct TCheckTarget {
  IDataProvider& Provider;
  const std::string& ProviderID;
};

using TCheckSection = bool (*)(const TCheckTarget& target, std::ostream& out);

// "integrity: ok", or "integrity: damaged" and the engine's findings.
bool CheckIntegrity(const TCheckTarget& target, std::ostream& out);

// "cipher: none (no key)", "cipher: the engine's defaults", or the cipher settings that are
// made ("cipher: CipherPageSize 4096, CipherUseHMAC hmOff"); always passes. Nothing for a
// provider without cipher settings.
bool ReportCipher(const TCheckTarget& target, std::ostream& out);

inline constexpr TCheckSection kCheckSections[] = {&CheckIntegrity, &ReportCipher};

}  // namespace tamsora::tool
