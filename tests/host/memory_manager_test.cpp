/*
 * Checks adoption and hand-back of a host's memory manager inside one process that plays both host
 * and module. The fixture publishes the address of a link record in a shared mapping named after
 * the process ID, then starts the link, so host calls reach the entry function here and get the
 * memory record. Two counting managers over malloc serve as distinguishable pointers, and the
 * tests compare addresses to see which is installed. The remaining tests cover the suffix rule,
 * mapping names and tagged blocks without the fixture.
 */
#include "host/memory_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/host_link.h"
#include "platform/dynamic_library.h"
#include "platform/named_shared_memory.h"
#include "platform/process_info.h"
#include "tamsora/tagged_allocation.h"

namespace tamsora::host {
namespace {

// Which only separates instantiations: each value gets its own counters and its own kManager
// address.
template <int Which>
struct TCounting {
  static inline int Allocations = 0;
  static inline int Releases = 0;
  static void* Allocate(std::size_t size) {
    ++Allocations;
    return std::malloc(size);
  }
  static void Release(void* block) {
    ++Releases;
    std::free(block);
  }
  static void* Resize(void* block, std::size_t size) { return std::realloc(block, size); }
  static constexpr THostMemoryManager kManager{&Allocate, &Release, &Resize};
};
using THostManager = TCounting<0>;
using TOtherManager = TCounting<1>;

THostMemoryRecord MemoryRecord{&THostManager::kManager, nullptr};
void* TestHostEntry(std::int32_t code) {
  return code == kHostMemoryRecordCode ? &MemoryRecord : nullptr;
}
THostLinkRecord LinkRecord{&TestHostEntry};

// This process as its own host: the host-link mapping published for the test's life.
class MemoryManagerStep : public ::testing::Test {
 protected:
  void SetUp() override {
    Mapping = platform::TNamedSharedMemory::CreateOrOpen(
        HostLinkMappingName(platform::CurrentProcessId()), kHostMappingSize);
    ASSERT_TRUE(Mapping.IsOpen()) << Mapping.Error();
    const THostLinkRecord* address = &LinkRecord;
    // The mapping receives the record's address, not its contents, which works because reader and
    // writer share one address space.
    std::memcpy(Mapping.Data(), &address, sizeof address);
    HostLinkStart();
    ASSERT_NE(CallHost(kHostMemoryRecordCode), nullptr);
  }
  void TearDown() override {
    // Ends the start that the second test leaves open; after the first test it is a repeated call.
    MemoryManagerEnd();
    // MemoryManagerEnd can hand back TOtherManager, so the installed manager is cleared for the
    // next test.
    InstallMemoryManager(nullptr);
    HostLinkEnd();
  }
  platform::TNamedSharedMemory Mapping;
};

TEST_F(MemoryManagerStep, AdoptsHostManagerAndHandsBackThePreviousOne) {
  InstallMemoryManager(&TOtherManager::kManager);
  MemoryManagerStart(nullptr);
  EXPECT_EQ(InstalledMemoryManager(), &THostManager::kManager);
  EXPECT_TRUE(HostMemoryManagerInstalled());
  MemoryManagerEnd();
  EXPECT_EQ(InstalledMemoryManager(), &TOtherManager::kManager);
  EXPECT_FALSE(HostMemoryManagerInstalled());
}

TEST_F(MemoryManagerStep, KeepsInstalledManagerWhileABplObjectIsLoaded) {
  platform::TDynamicLibrary probe;
  const platform::TStatus loaded = probe.Load(TAMSORA_BPL_PROBE);
  ASSERT_TRUE(loaded) << loaded.Message();
  // Without a manager installed the rule does not apply.
  MemoryManagerStart(nullptr);
  EXPECT_EQ(InstalledMemoryManager(), &THostManager::kManager);
  MemoryManagerEnd();

  InstallMemoryManager(&TOtherManager::kManager);
  MemoryManagerStart(nullptr);
  EXPECT_EQ(InstalledMemoryManager(), &TOtherManager::kManager);
  EXPECT_FALSE(HostMemoryManagerInstalled());
}

TEST(BplSuffix, JudgesTheLastThreeCharactersInAnyCase) {
  for (const char* name : {"/opt/x/rtl.bpl", "X.BPL", "bpl", "/a/b.bPl"}) {
    EXPECT_TRUE(HasBplSuffix(name)) << name;
  }
  for (const char* name : {"", "pl", "x.bpl.so", "x.bp", "/a/bpl/x.so"}) {
    EXPECT_FALSE(HasBplSuffix(name)) << name;
  }
}

TEST(MappingNames, ProcessIdIsEightUpperCaseHexDigits) {
  EXPECT_EQ(HostLinkMappingName(255), "_TamsoraApplicationShared.000000FF");
  // 5120 is 0x1400, padded with zeros to eight digits.
  EXPECT_EQ(HostLinkMappingName(5120), "_TamsoraApplicationShared.00001400");
  EXPECT_EQ(FastRoutineMappingName(0xABCDEF12U), "_TamsoraFastCodeShared.ABCDEF12");
}

TEST(TaggedBlocks, ReleaseGoesToTheAllocatorThatMadeTheBlock) {
  // The counters are static and never reset, so the test compares differences.
  const int before = THostManager::Releases;
  for (const std::size_t alignment :
       {std::size_t{0}, std::size_t{16}, std::size_t{64}, std::size_t{4096}}) {
    void* block = tagged::Allocate(&THostManager::kManager, 40, alignment);
    ASSERT_NE(block, nullptr);
    // Alignment 0 is held to 16, which also avoids a modulo by zero.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % std::max<std::size_t>(alignment, 16), 0U);
    std::memset(block, 0xAB, 40);
    const THostMemoryManager* maker = nullptr;
    ASSERT_TRUE(tagged::MakerOf(block, maker));
    EXPECT_EQ(maker, &THostManager::kManager);
    tagged::Release(block);
  }
  EXPECT_EQ(THostManager::Releases - before, 4);

  void* own = tagged::Allocate(nullptr, 8, 0);
  // Starts non-null so that the null expected below proves MakerOf wrote it.
  const THostMemoryManager* maker = &THostManager::kManager;
  ASSERT_TRUE(tagged::MakerOf(own, maker));
  EXPECT_EQ(maker, nullptr);
  tagged::Release(own);
  EXPECT_EQ(THostManager::Releases - before, 4);
}

}  // namespace
}  // namespace tamsora::host
