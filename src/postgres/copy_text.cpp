#include "postgres/copy_text.h"

namespace tamsora::postgres {

void AppendCopyValue(std::string& row, std::string_view value) {
  std::size_t plain = 0;  // the start of the bytes not yet appended
  for (std::size_t at = 0; at < value.size(); ++at) {
    char escape = 0;
    switch (value[at]) {
      case '\\':
        escape = '\\';
        break;
      case '\t':
        escape = 't';
        break;
      case '\n':
        escape = 'n';
        break;
      case '\r':
        escape = 'r';
        break;
      default:
        continue;
    }
    row.append(value.substr(plain, at - plain));
    row.push_back('\\');
    row.push_back(escape);
    plain = at + 1;
  }
  row.append(value.substr(plain));
}

void AppendCopyNull(std::string& row) { row.append("\\N"); }

}  // namespace tamsora::postgres
