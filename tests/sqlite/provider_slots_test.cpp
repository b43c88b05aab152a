/*
 * Pins the position of each listed method in the virtual tables of IDataProvider and IDBLog, and
 * the text of both interface IDs. Callers reach a virtual method by its slot number, so inserting,
 * removing or reordering a declaration shifts the ones behind it and fails the checks from that
 * point on. The two tests share no state and need no provider object, since they work on member
 * pointers alone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/test_support.h"
#include "tamsora/data_provider.h"

namespace tamsora {
namespace {

using tamsora::test::VtableSlot;

TEST(ProviderContract, DataProviderMethodsSitAtTheirSlots) {
  using I = IDataProvider;
  using Str = const std::string&;
  EXPECT_EQ(VtableSlot(&I::GetActive), 7);
  EXPECT_EQ(VtableSlot(&I::SetActive), 8);
  EXPECT_EQ(VtableSlot(&I::BeginTransaction), 9);
  EXPECT_EQ(VtableSlot(&I::CommitTransaction), 10);
  EXPECT_EQ(VtableSlot(&I::RollbackTransaction), 11);
  EXPECT_EQ(VtableSlot(&I::InTransaction), 12);
  EXPECT_EQ(VtableSlot(&I::PrepareSQL), 13);
  // OpenSQL and ExecSQL are overloaded, so a cast to the exact signature has to pick the overload
  // before its address can be taken.
  EXPECT_EQ(VtableSlot(static_cast<InterfacePtr<IDataSet> (I::*)(Str)>(&I::OpenSQL)), 14);
  EXPECT_EQ(VtableSlot(static_cast<InterfacePtr<IDataSet> (I::*)(Str, TArgs)>(&I::OpenSQL)), 15);
  EXPECT_EQ(VtableSlot(static_cast<InterfacePtr<IDataSet> (I::*)(Str, std::int32_t, std::int32_t)>(
                &I::OpenSQL)),
            16);
  EXPECT_EQ(
      VtableSlot(static_cast<InterfacePtr<IDataSet> (I::*)(Str, std::int32_t, std::int32_t, TArgs)>(
          &I::OpenSQL)),
      17);
  EXPECT_EQ(VtableSlot(&I::OpenParsedSQL), 18);
  EXPECT_EQ(VtableSlot(static_cast<std::int32_t (I::*)(Str)>(&I::ExecSQL)), 19);
  EXPECT_EQ(VtableSlot(static_cast<std::int32_t (I::*)(Str, TArgs)>(&I::ExecSQL)), 20);
  EXPECT_EQ(VtableSlot(&I::ExecParsedSQL), 21);
  EXPECT_EQ(VtableSlot(&I::ExecStoredProc), 22);
  EXPECT_EQ(VtableSlot(&I::OpenStoredProc), 23);
  EXPECT_EQ(I::IID.ToString(), "{DBEF6DDF-E48A-4931-93A5-A90E39D98D08}");
}

TEST(ProviderContract, LogSinkMethodsSitAtTheirSlots) {
  // As with IDataProvider, counting starts at 7, behind slots 0 to 6.
  EXPECT_EQ(VtableSlot(&IDBLog::GetLogLevel), 7);
  EXPECT_EQ(VtableSlot(&IDBLog::SetLogLevel), 8);
  EXPECT_EQ(VtableSlot(&IDBLog::LogError), 9);
  EXPECT_EQ(VtableSlot(&IDBLog::LogOpen), 10);
  EXPECT_EQ(VtableSlot(&IDBLog::LogClose), 11);
  EXPECT_EQ(VtableSlot(&IDBLog::LogSQL), 12);
  EXPECT_EQ(VtableSlot(&IDBLog::LogStoredProc), 13);
  EXPECT_EQ(VtableSlot(&IDBLog::LogTransaction), 14);
  EXPECT_EQ(IDBLog::IID.ToString(), "{460AA081-D68C-4350-BA56-B3058854BFBC}");
}

}  // namespace
}  // namespace tamsora
