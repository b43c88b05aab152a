// The fixed English texts of SQLite result codes, as the provider writes them into messages and
// the diagnostic trace. Pure function; callable from any thread.
#pragma once

#include <string>

namespace tamsora::sqlite {

// The text of code: the texts of codes 0 to 26, 100 and 101; "Unknown SQLite Error Code \"N\""
// with the code in decimal for every other code, negative ones included.
std::string SQLiteResultText(int code);

}  // namespace tamsora::sqlite
