// The configuration reference of a set of classes, written as Markdown from their descriptors:
// for each class its unit, parent chain, published properties (type, access, allowed values,
// default) and published methods; classes reached through object-kind properties and
// collections (their Add method's result) are described too, each once. The output depends only
// on the descriptors, so a checked-in copy can be compared with a fresh one. Used by one thread.
#pragma once

#include <ostream>
#include <vector>

#include "tamsora/host_link.h"

namespace tamsora::tool {

struct TReferenceClass {
  TClassRef Class;                           // the registered class (its descriptor and interfaces)
  TObjectConstructor Constructor = nullptr;  // for the defaults; nil: none shown
};

// Writes the reference of classes (in their order, then the classes they reach) to out.
void WriteClassReference(const std::vector<TReferenceClass>& classes, std::ostream& out);

}  // namespace tamsora::tool
