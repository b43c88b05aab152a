// The data-control contract: IDataControl is the facade through which a host's business code runs
// SQL given as text or named by ID in the facade's SQL map, fills placeholder blocks from an
// argument list, pages results and brackets work in transactions. Slots are the vtable
// positions; the own methods start at slot 7. A facade serves one caller at a time; several
// facades may share one connection and so one provider.
//
// Placeholders. The forms that take Args expand the statement first: the text is trimmed and
// every block "#{" ... "}" is replaced by the texts of the "Param[n]" references inside it
// (any letter case; n a decimal index into Args; other text of the block is dropped; a bad or
// out-of-range index gives ""). A block with nothing between its braces ends the expansion: it
// and the rest of the text stay as they are. A value that itself holds blocks is expanded in
// turn, up to 16 levels and a bounded growth (all nested expansions of a statement together
// hold at most 16 times the bytes of all argument texts plus 4096; checked before the bytes are
// taken). Each value is placed as SQL that can only be a value, by where its block stands in the
// statement as the provider that runs it reads it: the data control asks that provider for its
// ISQLDialect (tamsora/sql_dialect.h); one that gives none is read by SQLite's rules.
//   inside '...'         the value with every single quote doubled
//   inside "..."         the value with every double quote doubled
//   inside `...`         (SQLite) the value as it is; one holding "`" is refused
//   inside [...]         (SQLite) the value as it is; one holding "]", "(", ")", a quote, ";",
//                        "--" or "/*" is refused (where brackets index an array, nothing may
//                        make code of the index)
//   inside E'...', U&'...'  (PostgreSQL) the value with every backslash and single quote
//                        doubled; a value right after a backslash of E'...' is refused
//   inside $$...$$, $tag$...$tag$  (PostgreSQL) the value as it is; one that would end the
//                        quote (holding its delimiter, or finishing it with the text after the
//                        block) is refused
//   in a -- comment      the value as it is; one holding a line feed (PostgreSQL: or a carriage
//                        return) is refused
//   in a /* */ comment   the value as it is; one that would end the comment, or open one inside
//                        it, is refused (PostgreSQL's comments nest)
//   elsewhere            a number (optional minus, digits, optional fraction and exponent) as
//                        it is, "" as nothing, any other value as a '...' literal with its single
//                        quotes doubled (PostgreSQL, for a value holding a backslash: an E'...'
//                        literal with backslashes and quotes doubled, which reads the same under
//                        any standard_conforming_strings); a literal right after a word (E, X,
//                        a name) and any value right after a "$" are set apart by a blank
// On PostgreSQL a '...' literal of the template that holds a backslash (its own or a value's)
// becomes an E'...' literal with the backslash doubled: the statement then means what it means
// with standard_conforming_strings on, whatever the session's setting (connection poolers reset
// it). A literal right after a word (N'...', date'...') keeps its form; a value holding a
// backslash is refused there. A value holding a zero byte is refused everywhere. Refusals, the
// nesting bound and the growth bound raise XQException before anything runs.
//
// Statements borrow the connection's provider for their duration (inside a facade transaction
// they go to the transaction's provider). Provider errors propagate unchanged. Without a
// connection, or with a connection that holds no provider, a statement raises XQException.
#pragma once

#include <cstdint>
#include <string>

#include "tamsora/args.h"
#include "tamsora/data_provider.h"
#include "tamsora/data_set.h"
#include "tamsora/interface.h"

namespace tamsora {

struct IDataControl : IXQInterface {
  static constexpr TGUID IID = iid::IDataControl;
  // The provider's OpenSQL of sql (unchanged), of the expanded sql, or of a page of it (limit
  // rows skipped, at most size returned).
  virtual InterfacePtr<IDataSet> GetDataSetBySQL(const std::string& sql) = 0;              // 7
  virtual InterfacePtr<IDataSet> GetDataSetBySQL(const std::string& sql, TArgs args) = 0;  // 8
  virtual InterfacePtr<IDataSet> GetDataSetBySQL(const std::string& sql, TArgs args,
                                                 std::int32_t limit, std::int32_t size) = 0;  // 9
  // The same on the SQL map's statement id (an unknown id gives "", which the provider rejects).
  virtual InterfacePtr<IDataSet> GetDataSet(const std::string& id) = 0;              // 10
  virtual InterfacePtr<IDataSet> GetDataSet(const std::string& id, TArgs args) = 0;  // 11
  virtual InterfacePtr<IDataSet> GetDataSet(const std::string& id, TArgs args, std::int32_t limit,
                                            std::int32_t size) = 0;  // 12
  // The XML data packet of the matching data set ("" for a SQLite result, or without a result).
  virtual std::string GetXMLDataBySQL(const std::string& sql) = 0;              // 13
  virtual std::string GetXMLDataBySQL(const std::string& sql, TArgs args) = 0;  // 14
  virtual std::string GetXMLDataBySQL(const std::string& sql, TArgs args, std::int32_t limit,
                                      std::int32_t size) = 0;             // 15
  virtual std::string GetXMLData(const std::string& id, TArgs args) = 0;  // 16
  virtual std::string GetXMLData(const std::string& id, TArgs args, std::int32_t limit,
                                 std::int32_t size) = 0;  // 17
  // The provider's ExecSQL of the map's statement id or of sql (0 on success for SQLite).
  virtual std::int32_t Execute(const std::string& id) = 0;                  // 18
  virtual std::int32_t Execute(const std::string& id, TArgs args) = 0;      // 19
  virtual std::int32_t ExecuteSQL(const std::string& sql) = 0;              // 20
  virtual std::int32_t ExecuteSQL(const std::string& sql, TArgs args) = 0;  // 21
  // The provider's stored-procedure calls, params passed through (SQLite: nil, "" and -1).
  virtual InterfacePtr<IDataSet> GetStoredProcDataSet(const std::string& procName,
                                                      TArgs params) = 0;                    // 22
  virtual std::string GetStoredProcXMLData(const std::string& procName, TArgs params) = 0;  // 23
  virtual std::int32_t ExecuteStoredProc(const std::string& procName, TArgs params) = 0;    // 24
  // A facade transaction: Begin takes the connection's provider for the facade and begins its
  // transaction (again on the same provider when one is held: no nesting); Commit and Rollback
  // end it and do nothing without one. One that raises ends it too, unless the provider is
  // still inside its transaction afterwards (a commit whose server connection went, so that its
  // outcome is unknown; a SQLite commit that failed busy or on a deferred foreign key); then
  // InTransaction stays true until RollbackTransaction ends it.
  virtual void BeginTransaction() = 0;     // 25
  virtual void CommitTransaction() = 0;    // 26
  virtual void RollbackTransaction() = 0;  // 27
  virtual bool InTransaction() = 0;        // 28
  // The SQL map's statement id (ASCII letter case ignored); "" when there is none.
  virtual std::string GetSQL(const std::string& id) = 0;  // 29
  // A new, empty in-memory data set; or one loaded from an XML data packet.
  virtual InterfacePtr<IDataSet> GetNewDataSet() = 0;                             // 30
  virtual InterfacePtr<IDataSet> GetNewDataSet(const std::string& aXMLData) = 0;  // 31

 protected:
  ~IDataControl() = default;
};

}  // namespace tamsora
