#include "output_file_stream.h"

#include "tool_error.h"

namespace tamsora::tool {

TOutputFileStream::TOutputFileStream(const std::string& path, platform::TOutputFile::TAccess access)
    : std::ostream(static_cast<std::streambuf*>(this)),
      Path_(path),
      File_(platform::TOutputFile::Open(path, access)) {
  if (!File_.IsOpen()) {
    throw TToolError(kExitDataError, "cannot write \"" + path + "\": " + File_.Error());
  }
  setp(Buffer_.data(), Buffer_.data() + Buffer_.size());
}

bool TOutputFileStream::Drain() {
  const auto size = static_cast<std::size_t>(pptr() - pbase());
  if (size > 0 && !Failed_) Failed_ = !File_.Write(pbase(), size);
  setp(Buffer_.data(), Buffer_.data() + Buffer_.size());
  return !Failed_;
}

std::streambuf::int_type TOutputFileStream::overflow(std::streambuf::int_type c) {
  if (!Drain()) return std::streambuf::traits_type::eof();
  if (!std::streambuf::traits_type::eq_int_type(c, std::streambuf::traits_type::eof())) {
    *pptr() = std::streambuf::traits_type::to_char_type(c);
    pbump(1);
  }
  return std::streambuf::traits_type::not_eof(c);
}

int TOutputFileStream::sync() { return Drain() ? 0 : -1; }

void TOutputFileStream::Commit() {
  if (!Drain() || !File_.Commit()) {
    throw TToolError(kExitDataError, "cannot write \"" + Path_ + "\": " + File_.Error());
  }
}

}  // namespace tamsora::tool
