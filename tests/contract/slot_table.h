// Checks that every method of an interface sits at its vtable slot, from a table of
// (method, slot) rows. Reusable for any interface of the contract:
//
//   EXPECT_TRUE(SlotsMatch<IField>({TAMSORA_SLOT(IField, GetFieldName, 7), ...}));
//
// The table must list slots 0 .. N-1 exactly once and N must be the interface's whole vtable,
// so a missing, extra or misplaced method fails. Overloads are picked with TAMSORA_SLOT_OF and
// the member's function type. Not thread-safe (test code).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tamsora/interface.h"

namespace tamsora::test {

struct SlotRow {
  const char* Method;
  std::ptrdiff_t Actual;
  std::ptrdiff_t Expected;
};

template <class Class, class Function>
using MemberOf = Function Class::*;

template <class Class, class Member>
SlotRow MakeSlotRow(const char* method, Member Class::*member, std::ptrdiff_t expected) {
  return SlotRow{method, VtableSlot(member), expected};
}

#define TAMSORA_SLOT(Interface, Method, Slot) \
  ::tamsora::test::MakeSlotRow(#Method, &Interface::Method, Slot)
// FunctionType is the member's function type, e.g. InterfacePtr<IDataSet>(const std::string&).
#define TAMSORA_SLOT_OF(Interface, Method, FunctionType, Slot) \
  ::tamsora::test::MakeSlotRow(                                \
      #Method,                                                 \
      static_cast<::tamsora::test::MemberOf<Interface, FunctionType>>(&Interface::Method), Slot)

// The number of virtual slots of I: the slot a first new virtual method of a descendant gets.
template <class I>
std::ptrdiff_t VtableSize() {
  struct Probe : I {
    virtual void ProbeSlot() = 0;
  };
  return VtableSlot(&Probe::ProbeSlot);
}

// Rows for slots 0 to 6, which every interface deriving from IXQInterface inherits.
template <class I>
std::vector<SlotRow> XQInterfaceRows() {
  return {TAMSORA_SLOT(I, QueryInterface, 0), TAMSORA_SLOT(I, AddRef, 1),
          TAMSORA_SLOT(I, Release, 2),        TAMSORA_SLOT(I, GetVersion, 3),
          TAMSORA_SLOT(I, GetRefCount, 4),    TAMSORA_SLOT(I, GetClassName, 5),
          TAMSORA_SLOT(I, GetObject, 6)};
}

template <class I>
::testing::AssertionResult SlotsMatch(std::vector<SlotRow> rows) {
  std::string failures;
  for (const SlotRow& row : rows) {
    if (row.Actual != row.Expected) {
      failures += std::string(" ") + row.Method + " at " + std::to_string(row.Actual) +
                  " (expected " + std::to_string(row.Expected) + ");";
    }
  }
  std::sort(rows.begin(), rows.end(),
            [](const SlotRow& a, const SlotRow& b) { return a.Expected < b.Expected; });
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].Expected != static_cast<std::ptrdiff_t>(i)) {
      failures += " the table does not list slot " + std::to_string(i) + " exactly once;";
      break;
    }
  }
  const std::ptrdiff_t size = VtableSize<I>();
  if (size != static_cast<std::ptrdiff_t>(rows.size())) {
    failures += " the interface has " + std::to_string(size) + " slots, the table " +
                std::to_string(rows.size()) + ";";
  }
  if (failures.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << failures;
}

// rows followed by more.
inline std::vector<SlotRow> operator+(std::vector<SlotRow> rows, const std::vector<SlotRow>& more) {
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

}  // namespace tamsora::test
