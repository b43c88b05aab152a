// The host interfaces' method positions, which a host built separately relies on.
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "tamsora/host_link.h"

namespace tamsora {
namespace {

using test::VtableSlot;

// Slots count from 0 and the first three belong to QueryInterface, AddRef and Release, so an
// interface's own methods start at 3. A virtual method added, removed or moved before a listed one
// shifts its number, and a host built with the old layout would then have the wrong method called.
TEST(HostInterfaces, ModuleCallsSitAtTheirFixedSlots) {
  EXPECT_EQ(VtableSlot(&IHostApplication::GetAppName), 3);
  EXPECT_EQ(VtableSlot(&IHostApplication::GetAppPath), 7);
  EXPECT_EQ(VtableSlot(&IHostApplication::GetClassRegistry), 8);
  EXPECT_EQ(VtableSlot(&IHostApplication::GetAuxiliaryInterface), 9);
  EXPECT_EQ(VtableSlot(&IHostClassRegistry::GetClassCount), 3);
  EXPECT_EQ(VtableSlot(&IHostClassRegistry::ClearConfiguration), 25);
  EXPECT_EQ(VtableSlot(&IHostClassRegistry::GetObjectByID), 26);
  EXPECT_EQ(VtableSlot(&IHostClassRegistry::GetRegistrationValue), 35);
  EXPECT_EQ(VtableSlot(&IHostClassRegistry::RegisterClass), 36);
  EXPECT_EQ(VtableSlot(&IHostClassRegistry::UnregisterAll), 38);
  EXPECT_EQ(VtableSlot(&IHostClassRegistry::RegisterClassForInterface), 39);
}

}  // namespace
}  // namespace tamsora
