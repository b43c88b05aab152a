// The SQL dialect of a data provider: which engine's rules read its statement text (quotes,
// identifiers, comments), so that code that builds statement text for a provider, the data
// control's placeholder expansion in particular, can place values where they stay values.
//
// A provider that speaks a dialect answers QueryInterface(ISQLDialect::IID) on any of its
// interfaces; the data control asks the provider that will run each statement. A provider that
// does not answer, or answers a value not listed here, is read by SQLite's rules. Both of the
// module's providers answer. Any thread may call GetSQLDialect; the answer never changes.
#pragma once

#include <cstdint>

#include "tamsora/interface.h"

namespace tamsora {

enum class TSQLDialect : std::int32_t {
  // '...' literals, "..." `...` [...] identifiers (each closing quote doubled inside), -- comments
  // to a line feed, /* */ comments that do not nest.
  SQLite = 0,
  // PostgreSQL's: '...' literals (standard_conforming_strings on), E'...' literals with backslash
  // escapes, U&'...' literals, $$...$$ and $tag$...$tag$ dollar quotes, "..." identifiers, --
  // comments to a line feed or carriage return, /* */ comments that nest; [ and ` are no quotes.
  PostgreSQL = 1,
};

struct ISQLDialect : IXQInterface {
  static constexpr TGUID IID = iid::ISQLDialect;
  virtual TSQLDialect GetSQLDialect() = 0;  // 7

 protected:
  ~ISQLDialect() = default;
};

// The dialect of object's statements: its ISQLDialect answer; SQLite's rules for an object that
// gives none or one this header does not list.
inline TSQLDialect DialectOf(IInterface& object) {
  void* answer = nullptr;
  if (object.QueryInterface(ISQLDialect::IID, &answer) != S_OK || answer == nullptr) {
    return TSQLDialect::SQLite;
  }
  const auto dialect = InterfacePtr<ISQLDialect>::Adopt(static_cast<ISQLDialect*>(answer));
  const TSQLDialect named = dialect->GetSQLDialect();
  return named == TSQLDialect::PostgreSQL ? named : TSQLDialect::SQLite;
}

}  // namespace tamsora
