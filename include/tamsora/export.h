// Visibility of contract types. The module is built with every symbol hidden; the types that a
// host catches or identifies by type across the library boundary (exceptions, class descriptors)
// carry default visibility so that their type identity is the same on both sides.
#pragma once

#include "tamsora/version.h"

#define TAMSORA_API __attribute__((visibility("default")))
