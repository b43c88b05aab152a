/*
 * Cuts a stream into records by reading single characters, with one character of lookahead in c
 * that passes from the end of one field to the start of the next. A field's first character
 * decides whether it is read as quoted or unquoted, and the character after it whether the record
 * goes on.
 */
#include "csv_reader.h"

#include "tool_error.h"

namespace tamsora::tool {

int TCsvReader::Get() {
  const int c = In_.get();
  if (c == '\n') ++Line_;
  return c;
}

void TCsvReader::Fail(const std::string& what, std::int64_t line) const {
  throw TToolError(kExitDataError,
                   "CSV line " + std::to_string(line) + ": " + what + " (nothing was imported)");
}

bool TCsvReader::Next(std::vector<TCsvField>& fields) {
  fields.clear();
  constexpr int kEnd = std::char_traits<char>::eof();
  int c = Get();
  if (c == kEnd) {
    if (In_.bad()) Fail("the input cannot be read");
    return false;
  }
  RecordLine_ = Line_ - (c == '\n' ? 1 : 0);
  std::size_t recordBytes = 0;
  while (true) {
    if (fields.size() == kMaxCsvFields) {
      Fail("more than " + std::to_string(kMaxCsvFields) + " fields", RecordLine_);
    }
    TCsvField& field = fields.emplace_back();
    const auto add = [&](char byte) {
      if (field.Text.size() == kMaxCsvFieldBytes) Fail("a field is longer than the limit");
      if (++recordBytes > kMaxCsvRecordBytes) Fail("a record is longer than the limit");
      field.Text += byte;
    };
    if (c == '"') {
      field.Quoted = true;
      const std::int64_t opened = Line_;
      while (true) {
        c = Get();
        if (c == kEnd) Fail("a quoted field does not end", opened);
        if (c == '"') {
          // A second quote stands for one quote in the text, so "a""b" gives a"b; any other
          // character ends the field and stays in c for the checks below.
          c = Get();
          if (c != '"') break;  // the closing quote
        }
        add(static_cast<char>(c));
      }
      if (c != ',' && c != '\n' && c != '\r' && c != kEnd) Fail("text after a closing quote");
    } else {
      while (c != ',' && c != '\n' && c != '\r' && c != kEnd) {
        if (c == '"') Fail("a quote inside an unquoted field");
        add(static_cast<char>(c));
        c = Get();
      }
    }
    if (c == ',') {
      // The loop adds a field even when a line end follows the comma, so "a," has two fields, the
      // second empty.
      c = Get();
      continue;
    }
    if (c == '\r') {
      c = Get();
      if (c != '\n' && c != kEnd) Fail("a carriage return without a line feed");
    }
    // A failed read also looks like the end of input; without this test a cut-off record would be
    // returned as whole.
    if (In_.bad()) Fail("the input cannot be read");
    return true;
  }
}

}  // namespace tamsora::tool
