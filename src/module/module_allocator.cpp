// The module's global operator new and delete, in every form: blocks in the tagged format of
// tamsora/tagged_allocation.h, made by the memory manager installed at the time (the host's
// after start-up adopted it, the C allocator otherwise) and released by the one that made them.
// Built into the module library only; the static libraries that tests link keep the default
// operators.
#include "host/memory_manager.h"

#define TAMSORA_TAGGED_MAKER() ::tamsora::host::InstalledMemoryManager()
#define TAMSORA_DEFINE_TAGGED_OPERATORS
#include "tamsora/tagged_allocation.h"
