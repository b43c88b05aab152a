// TCsvReader: the records of CSV text (RFC 4180: fields apart by ",", records by CRLF or LF,
// a field in double quotes may hold separators, line ends and doubled quotes), read from a
// stream one record at a time, so that input of any length is read in constant memory. Hostile
// input is bounded: a field longer than kMaxCsvFieldBytes, a record longer than
// kMaxCsvRecordBytes or with more than kMaxCsvFields fields is refused. Used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace tamsora::tool {

inline constexpr std::size_t kMaxCsvFieldBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMaxCsvRecordBytes = std::size_t{64} << 20;
inline constexpr std::size_t kMaxCsvFields = 4096;

// One field: its text, and whether it was quoted (an empty unquoted field is NULL).
struct TCsvField {
  std::string Text;
  bool Quoted = false;
};

class TCsvReader {
 public:
  // in must outlive the reader.
  explicit TCsvReader(std::istream& in) : In_(in) {}

  // The next record into fields; false at the end of the input. Throws TToolError (data) naming
  // the line for malformed or oversized input, and for input that cannot be read.
  [[nodiscard]] bool Next(std::vector<TCsvField>& fields);
  // The line the last record began on (counted from 1).
  [[nodiscard]] std::int64_t RecordLine() const noexcept { return RecordLine_; }

 private:
  // Throws the TToolError for what, found on line (the current one unless given).
  [[noreturn]] void Fail(const std::string& what, std::int64_t line) const;
  [[noreturn]] void Fail(const std::string& what) const { Fail(what, Line_); }
  int Get();

  std::istream& In_;
  std::int64_t Line_ = 1;
  std::int64_t RecordLine_ = 0;
};

}  // namespace tamsora::tool
