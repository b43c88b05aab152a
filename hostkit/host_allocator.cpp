// The host's global operator new and delete: tagged blocks of the C allocator, so that a block
// made on either side of the module boundary is released by the allocator that made it
// (tamsora/tagged_allocation.h). Any program that links this library gets these operators.
#define TAMSORA_TAGGED_MAKER() nullptr
#define TAMSORA_DEFINE_TAGGED_OPERATORS
#include "tamsora/tagged_allocation.h"
