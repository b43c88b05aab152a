// Feeds arbitrary templates and argument lists through the placeholder expansion, under each SQL
// dialect. The input is split at the byte 0x1F into the template and up to four arguments; the
// first byte picks each argument's kind (8-bit string, variant string, character, integer; the
// strings may hold zero bytes). The expansion must give a statement or throw XQException (a
// refused value or a bound reached), never another exception, a crash or a hang, and its result
// must stay within the size that the template and the growth bound allow. A template without
// blocks comes back trimmed, unchanged (under PostgreSQL's rules: one without backslashes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/string_utils.h"
#include "services/placeholder_expansion.h"
#include "tamsora/exceptions.h"
#include "tamsora/sql_dialect.h"
#include "tamsora/variant.h"

namespace {

using namespace tamsora;

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t kinds = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (pieces.size() < 5) {
    const std::size_t end = input.find('\x1F', start);
    pieces.emplace_back(
        input.substr(start, end == std::string_view::npos ? input.size() - start : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const std::string& sql = pieces.front();

  // The values the arguments refer to live as long as the list.
  std::vector<Variant> variants;
  variants.reserve(pieces.size());
  std::vector<TVarRec> args;
  std::size_t argumentBytes = 0;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const std::string& text = pieces[i];
    switch ((kinds >> (2 * (i - 1))) & 3U) {
      case 0:
        args.emplace_back(text);
        break;
      case 1:
        variants.emplace_back(text);
        args.emplace_back(variants.back());
        break;
      case 2:
        args.emplace_back(text.empty() ? '\0' : text.front());
        break;
      default:
        args.emplace_back(static_cast<std::int32_t>(text.size()) - 3);
        break;
    }
    // A string's placeholder text is every byte of it.
    argumentBytes +=
        args.back().Kind() == TVarKind::String ? text.size() : args.back().ToText().size();
  }

  for (const TSQLDialect dialect : {TSQLDialect::SQLite, TSQLDialect::PostgreSQL}) {
    std::string out;
    try {
      out = services::ExpandTemplate(sql, TArgs(args), dialect);
    } catch (const XQException&) {
      continue;
    }
    // Every reference ("Param[n]", at least 8 bytes) adds at most one value, doubled, quoted,
    // with a blank and an "E" before it; on the server the template's backslashes may double
    // and each literal gain an "E".
    const std::size_t valueBound =
        2 * (services::kNestedGrowthFactor * argumentBytes + services::kNestedGrowthSlack) + 5;
    Require(out.size() <= 3 * sql.size() + (sql.size() / 8 + 1) * valueBound);
    if (sql.find("#{") == std::string::npos &&
        (dialect == TSQLDialect::SQLite || sql.find('\\') == std::string::npos)) {
      Require(out == common::TrimBlanks(sql));
    }
  }
  return 0;
}
