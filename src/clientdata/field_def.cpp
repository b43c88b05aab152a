/*
 * Builds attribute names by one-for-one character replacement, so length never changes and
 * different names can meet: "Net (EUR)" and "Net__EUR_" both give "Net__EUR_".
 */
#include "clientdata/field_def.h"

namespace tamsora::clientdata {

std::string AttrNameFor(std::string_view name) {
  std::string result(name);
  for (char& c : result) {
    switch (c) {
      case ' ':
      case '(':
      case ')':
      case '#':
      case '*':
      case '!':
      case '$':
      case '%':
      case '?':
        c = '_';
        break;
      default:
        break;
    }
  }
  return result;
}

}  // namespace tamsora::clientdata
