/*
 * Exercises named shared memory through its whole life: creating, joining, reading only, closing,
 * and the death of a holder. The tests tell a joined object from a fresh one by its first 32-bit
 * word: a value stored earlier means joined, zero means created or reset. Other holders are
 * further handles or threads of this process, or a TPeer, a second process that can be killed so
 * that it closes nothing itself. The later tests race openers against readers, closers and each
 * other over many rounds, because a wrong order shows up only now and then.
 */
#include "platform/named_shared_memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "named_object_test_support.h"
#include "platform/process_info.h"
#include "support/test_support.h"
#include "tamsora/host_link.h"

namespace tamsora::platform {
namespace {

using test::SharedMemoryFile;
using test::TPeer;
using test::UniqueObjectName;

// Atomic access to the first four bytes, since other threads and processes use the same word at
// the same time. The memory must be open and at least 4 bytes long, and the reference must not be
// used after the memory is closed.
std::atomic_ref<std::uint32_t> FirstWord(TNamedSharedMemory& memory) {
  return std::atomic_ref<std::uint32_t>(*static_cast<std::uint32_t*>(memory.Data()));
}

// The object name is a slash followed by the given name with each further slash turned into a
// dash; a backslash stays. A name of exactly the limit is kept whole, and only a longer one is cut
// and given a hash.
TEST(SharedMemoryObjectName, MapsSlashesAndShortensLongNamesByHash) {
  // This name has 150 + 1 + 100 = 251 characters. The expected result keeps the first 183 (150 x,
  // the dash, 32 y) and adds "~" and 16 hash digits, which makes 200 after the leading slash.
  const std::string longName = std::string(150, 'x') + "/" + std::string(100, 'y');
  const std::string exactlyAtLimit(kMaxSharedMemoryNameLength, 'z');
  const struct {
    std::string Name;
    std::string Expected;
  } cases[] = {
      {"c:-data-app.db", "/c:-data-app.db"},
      {"/home/user/app.db_Map", "/-home-user-app.db_Map"},
      {"back\\slash", "/back\\slash"},
      {exactlyAtLimit, std::string("/").append(exactlyAtLimit)},
      {longName,
       std::string("/").append(150, 'x').append("-").append(32, 'y').append("~89c47288aff9530c")},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(SharedMemoryObjectName(entry.Name), entry.Expected) << entry.Name;
  }
  // Long names that share the kept prefix still get different objects.
  EXPECT_NE(SharedMemoryObjectName(longName + "a"), SharedMemoryObjectName(longName + "b"));
  // The extra one is the leading slash, which does not count towards the limit.
  EXPECT_EQ(SharedMemoryObjectName(longName).size(), kMaxSharedMemoryNameLength + 1);
}

TEST(NamedSharedMemory, TwoOpenersShareTheBytesAndTheLastCloserLeavesItFresh) {
  const std::string name = UniqueObjectName("shm-share");
  auto first = TNamedSharedMemory::CreateOrOpen(name, 4);
  ASSERT_TRUE(first.IsOpen()) << first.Error();
  EXPECT_EQ(FirstWord(first).load(), 0U);
  // Any value but zero would do: it must differ from what a fresh object holds.
  FirstWord(first).store(0xA1B2C3D4U);

  auto second = TNamedSharedMemory::CreateOrOpen(name, 4);
  ASSERT_TRUE(second.IsOpen()) << second.Error();
  EXPECT_EQ(FirstWord(second).load(), 0xA1B2C3D4U);

  // The creator goes first on purpose: the object belongs to whoever still holds it, not to the
  // handle that made it.
  first.Close();
  auto third = TNamedSharedMemory::CreateOrOpen(name, 4);
  EXPECT_EQ(FirstWord(third).load(), 0xA1B2C3D4U) << "a holder was left, the object must live";

  second.Close();
  third.Close();
  EXPECT_FALSE(std::filesystem::exists(SharedMemoryFile(name))) << "the last closer removes it";
  auto fresh = TNamedSharedMemory::CreateOrOpen(name, 4);
  ASSERT_TRUE(fresh.IsOpen()) << fresh.Error();
  EXPECT_EQ(FirstWord(fresh).load(), 0U);
}

TEST(NamedSharedMemory, IsCreatedForItsOwnerOnly) {
  const std::string name = UniqueObjectName("shm-mode");
  auto memory = TNamedSharedMemory::CreateOrOpen(name, 4);
  ASSERT_TRUE(memory.IsOpen()) << memory.Error();
  const auto permissions = std::filesystem::status(SharedMemoryFile(name)).permissions();
  // The mask drops the set-id and sticky bits, so the comparison is with plain mode 600.
  EXPECT_EQ(permissions & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(NamedSharedMemory, RefusesBadNamesSizesAndObjectsOthersMayWrite) {
  EXPECT_FALSE(TNamedSharedMemory::CreateOrOpen("", 4).IsOpen());
  // The explicit length keeps the zero byte inside the name; without it the string would end at
  // "a", which is a valid name.
  EXPECT_FALSE(TNamedSharedMemory::CreateOrOpen(std::string("a\0b", 3), 4).IsOpen());
  EXPECT_FALSE(TNamedSharedMemory::CreateOrOpen(UniqueObjectName("shm-zero"), 0).IsOpen());

  // small stays open to the end of the test, so the later calls meet a live object of 4 bytes.
  // Mapping 8192 bytes of it would reach pages past the end of the file, where an access raises
  // SIGBUS, so the open has to fail and mention the size.
  const std::string name = UniqueObjectName("shm-small");
  auto small = TNamedSharedMemory::CreateOrOpen(name, 4);
  ASSERT_TRUE(small.IsOpen()) << small.Error();
  const auto larger = TNamedSharedMemory::CreateOrOpen(name, 8192);
  EXPECT_FALSE(larger.IsOpen());
  EXPECT_NE(larger.Error().find("size"), std::string::npos) << larger.Error();

  // Somebody widened the object's rights: neither kind of open trusts it any more.
  std::filesystem::permissions(SharedMemoryFile(name), std::filesystem::perms::others_write,
                               std::filesystem::perm_options::add);
  EXPECT_FALSE(TNamedSharedMemory::CreateOrOpen(name, 4).IsOpen());
  const auto reader = TNamedSharedMemory::OpenExistingReadOnly(name);
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_NE(reader.Error().find("trust"), std::string::npos) << reader.Error();
}

// Each user has a namespace of their own: another user's object of the same name is not met,
// nor a file planted where POSIX objects live (/dev/shm/NAME); and a directory of named objects
// that another user made in place of a user's own (a directory of theirs, a symlink, a file) is
// refused with an error that names it, never used. Acting as another user needs root; the other
// user is an id of this test's own, so that no other program meets its directory meanwhile.
TEST(NamedSharedMemory, AnotherUsersObjectsAreNeitherMetNorInTheWay) {
  // The two directories are equal only when this process runs as user 0, which the chown and
  // setpriv calls below depend on.
  if (SharedMemoryDirectory() != NamedObjectDirectory(0)) GTEST_SKIP() << "needs root";
  // A copy of the peer that the other user may run, wherever the build lies.
  test::TempDir place;
  namespace fs = std::filesystem;
  // Mode 755 lets the other user pass through the temporary folder to the copied program;
  // copy_file carries the execute bits over.
  fs::permissions(place.Path(), fs::perms::owner_all | fs::perms::group_exec |
                                    fs::perms::group_read | fs::perms::others_exec |
                                    fs::perms::others_read);
  const std::string peer = place.File("platform_peer");
  fs::copy_file(TAMSORA_PLATFORM_PEER, peer);
  // The sum fits in 32 bits: Linux process ids stay below about 4.2 million, far from the 1.29
  // billion left above 3000000000.
  const std::uint32_t otherUser = 3000000000U + platform::CurrentProcessId();
  const std::string otherDirectory = NamedObjectDirectory(otherUser);
  // Process ids come round again, so an earlier run may have left a directory for this id.
  fs::remove_all(otherDirectory);

  const std::string name = UniqueObjectName("shm-user");
  const fs::path planted = fs::path("/dev/shm") / name;
  std::ofstream(planted) << "planted";
  // Mode 666 and the other user's ownership make the planted file usable by both sides, so lack of
  // rights is not what keeps them away from it.
  fs::permissions(planted, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                              fs::perms::others_exec));
  ASSERT_EQ(std::system(("chown " + std::to_string(otherUser) + " " + planted.string()).c_str()),
            0);
  TPeer other(otherUser, peer);
  // The peer creates and fills its object first; had the names met, this process would read 99
  // instead of 0 below.
  ASSERT_EQ(other.Ask("memory " + name + " 4"), "ok");
  ASSERT_EQ(other.Ask("store 99"), "ok");
  auto mine = TNamedSharedMemory::CreateOrOpen(name, 4);
  ASSERT_TRUE(mine.IsOpen()) << mine.Error();
  EXPECT_EQ(FirstWord(mine).load(), 0U) << "met the other user's object";
  FirstWord(mine).store(7);
  // The opposite direction: the 7 stored here must not reach the peer's object.
  EXPECT_EQ(other.Ask("load"), "99");
  EXPECT_EQ(mine.ObjectName(), SharedMemoryDirectory() + "/" + name);
  EXPECT_EQ(fs::status(otherDirectory).permissions() & fs::perms::all, fs::perms::owner_all);
  // Whoever had opened the planted file as the object would have changed its text by storing a
  // number in it.
  std::ifstream plantedFile(planted);
  std::string plantedText;
  std::getline(plantedFile, plantedText);
  EXPECT_EQ(plantedText, "planted");
  fs::remove(planted);
  ASSERT_EQ(other.Ask("close"), "ok");

  // Make builds the obstacle at directory and may use elsewhere as a second place. It is a plain
  // function pointer, so the lambdas capture nothing, and a failed ASSERT inside one leaves only
  // that lambda.
  struct Plant {
    const char* What;
    void (*Make)(const fs::path& directory, const fs::path& elsewhere, std::uint32_t user);
    const char* Error;
  };
  const Plant plants[] = {
      {"another user's directory",
       [](const fs::path& directory, const fs::path&, std::uint32_t) {
         fs::create_directory(directory);
         // Set in a step of its own because the umask would cut the mode given at creation. The
         // owner is root, as the expected message says.
         fs::permissions(directory, fs::perms::all);
       },
       "belongs to user 0 with mode 777"},
      {"a symlink to a directory of the user",
       [](const fs::path& directory, const fs::path& elsewhere, std::uint32_t user) {
         fs::create_directory(elsewhere);
         // The link's target gets the right owner and mode 700, so the link itself is all that is
         // left to refuse.
         ASSERT_EQ(
             std::system(("chown " + std::to_string(user) + " " + elsewhere.string()).c_str()), 0);
         fs::permissions(elsewhere, fs::perms::owner_all);
         fs::create_directory_symlink(elsewhere, directory);
       },
       "not a symlink"},
      {"a file",
       [](const fs::path& directory, const fs::path&, std::uint32_t) {
         std::ofstream(directory) << "";
       },
       "not a symlink or a file"},
  };
  for (const Plant& plant : plants) {
    SCOPED_TRACE(plant.What);
    // For a symlink, remove_all deletes the link and not its target, so "elsewhere" remains after
    // the second case. A new peer per case makes its first open meet the obstacle.
    fs::remove_all(otherDirectory);
    plant.Make(otherDirectory, place.Path() / "elsewhere", otherUser);
    TPeer victim(otherUser, peer);
    const std::string answer = victim.Ask("memory " + name + " 4");
    EXPECT_TRUE(answer.starts_with("error ")) << answer;
    EXPECT_NE(answer.find(otherDirectory), std::string::npos) << answer;
    EXPECT_NE(answer.find(plant.Error), std::string::npos) << answer;
    // This matters for the symlink case: an object created through the link would appear in
    // "elsewhere" under this name.
    EXPECT_FALSE(fs::exists(place.Path() / "elsewhere" / name)) << "used the planted directory";
  }
  fs::remove_all(otherDirectory);
}

TEST(NamedSharedMemory, NamesOverTheSystemLimitWork) {
  // The 400 added characters are beyond both the 200 that are kept and the 255 Linux allows in a
  // file name, so writer and reader must shorten to the same result to meet.
  const std::string name = UniqueObjectName("shm-long") + std::string(400, 'n');
  auto writer = TNamedSharedMemory::CreateOrOpen(name, 4);
  ASSERT_TRUE(writer.IsOpen()) << writer.Error();
  FirstWord(writer).store(77);
  auto reader = TNamedSharedMemory::OpenExistingReadOnly(name);
  ASSERT_TRUE(reader.IsOpen()) << reader.Error();
  EXPECT_EQ(*static_cast<const std::uint32_t*>(reader.Data()), 77U);
}

TEST(NamedSharedMemory, ReadOnlyOpenSeesOnlyObjectsSomebodyHolds) {
  const std::string name = UniqueObjectName("shm-readonly");
  EXPECT_FALSE(TNamedSharedMemory::OpenExistingReadOnly(name).IsOpen());
  EXPECT_FALSE(std::filesystem::exists(SharedMemoryFile(name))) << "a read-only open created it";

  TPeer creator;
  ASSERT_TRUE(creator.IsRunning());
  ASSERT_EQ(creator.Ask("memory " + name + " 64"), "ok");
  ASSERT_EQ(creator.Ask("store 4242"), "ok");
  auto reader = TNamedSharedMemory::OpenExistingReadOnly(name);
  ASSERT_TRUE(reader.IsOpen()) << reader.Error();
  // The reader passes no size; the 64 comes from the object its creator made.
  EXPECT_EQ(reader.Size(), 64U);
  EXPECT_EQ(*static_cast<const std::uint32_t*>(reader.Data()), 4242U);
  // Closed before the kill, so that afterwards no process has the object open.
  reader.Close();

  // A creator that dies leaves its file behind, but nobody holds it: it counts as missing, and
  // the reader, which only looks, leaves it for the next opener to reset.
  creator.Kill();
  EXPECT_TRUE(std::filesystem::exists(SharedMemoryFile(name)));
  EXPECT_FALSE(TNamedSharedMemory::OpenExistingReadOnly(name).IsOpen());
  EXPECT_TRUE(std::filesystem::exists(SharedMemoryFile(name))) << "a reader removed the object";
  auto opener = TNamedSharedMemory::CreateOrOpen(name, 64);
  ASSERT_TRUE(opener.IsOpen()) << opener.Error();
  EXPECT_EQ(FirstWord(opener).load(), 0U) << "the next opener joined the leftover's bytes";
}

// A reader that looks at a left-over has it open for a moment. An opener must not take that for a
// holder and join the old 4242; it has to find zero in each round.
TEST(NamedSharedMemory, AReaderProbingALeftOverNeverHandsItsStaleBytesToAnOpener) {
  int stale = 0;
  for (int round = 0; round < 40; ++round) {
    const std::string name = UniqueObjectName("shm-leftover");
    TPeer creator;
    ASSERT_TRUE(creator.IsRunning());
    ASSERT_EQ(creator.Ask("memory " + name + " 4"), "ok");
    ASSERT_EQ(creator.Ask("store 4242"), "ok");
    creator.Kill();

    std::atomic<bool> stop{false};
    std::thread reader([&] {
      while (!stop.load()) TNamedSharedMemory::OpenExistingReadOnly(name);
    });
    // Gives the reader time to get into its loop. The pause cannot force the overlap, which is why
    // the race is repeated 40 times.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    auto memory = TNamedSharedMemory::CreateOrOpen(name, 4);
    stop.store(true);
    // Joined before the ASSERT below: a failing ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the process.
    reader.join();
    ASSERT_TRUE(memory.IsOpen()) << memory.Error();
    if (FirstWord(memory).load() != 0U) ++stale;
  }
  EXPECT_EQ(stale, 0) << "openers joined a left-over object without resetting it";
}

TEST(NamedSharedMemory, IsSharedWithOtherProcessesAndAKilledHolderCountsAsClosed) {
  const std::string name = UniqueObjectName("shm-process");
  TPeer peer;
  ASSERT_TRUE(peer.IsRunning());
  ASSERT_EQ(peer.Ask("memory " + name + " 4"), "ok");
  ASSERT_EQ(peer.Ask("store 31"), "ok");

  auto mine = TNamedSharedMemory::CreateOrOpen(name, 4);
  ASSERT_TRUE(mine.IsOpen()) << mine.Error();
  EXPECT_EQ(FirstWord(mine).load(), 31U);
  FirstWord(mine).store(32);
  EXPECT_EQ(peer.Ask("load"), "32");

  // The peer holds on while this process lets go: the object survives.
  mine.Close();
  mine = TNamedSharedMemory::CreateOrOpen(name, 4);
  EXPECT_EQ(FirstWord(mine).load(), 32U);
  // Leaves the peer as the only holder, so that its death, and not a close here, decides that the
  // next open starts from zero.
  mine.Close();

  peer.Kill();
  mine = TNamedSharedMemory::CreateOrOpen(name, 4);
  ASSERT_TRUE(mine.IsOpen()) << mine.Error();
  EXPECT_EQ(FirstWord(mine).load(), 0U);
}

// Openers racing on a name that nobody holds: exactly one of them may reset it, and never after
// another one has joined, so every increment made after joining survives.
TEST(NamedSharedMemory, ConcurrentFirstOpenersNeverResetAJoinedObject) {
  constexpr int kThreads = 8;
  for (int round = 0; round < 25; ++round) {
    const std::string name = UniqueObjectName("shm-race");
    // Sized before the threads start, so the vector never reallocates while each thread writes its
    // own slot. The handles stay open until the round ends; an early close could let the object
    // vanish and restart the count.
    std::vector<TNamedSharedMemory> held(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int index = 0; index < kThreads; ++index) {
      threads.emplace_back([&, index] {
        ready.fetch_add(1);
        // Spins until all eight threads have arrived, so that their opens fall as close together
        // as possible.
        while (ready.load() < kThreads) {
        }
        held[static_cast<std::size_t>(index)] = TNamedSharedMemory::CreateOrOpen(name, 4);
        auto& memory = held[static_cast<std::size_t>(index)];
        if (memory.IsOpen()) FirstWord(memory).fetch_add(1);
      });
    }
    for (auto& thread : threads) thread.join();
    for (auto& memory : held) ASSERT_TRUE(memory.IsOpen()) << memory.Error();
    // Zero plus eight increments gives 8. If a late opener had reset the word after three others
    // had counted, 5 at most would be left.
    ASSERT_EQ(FirstWord(held[0]).load(), static_cast<std::uint32_t>(kThreads)) << "round " << round;
  }
}

// Holders come and go around one holder that stays: the object is never reset under it, and a
// closer racing an opener never leaves the opener on a removed object.
TEST(NamedSharedMemory, ChurnAroundAHolderKeepsOneObject) {
  const std::string name = UniqueObjectName("shm-churn");
  auto anchor = TNamedSharedMemory::CreateOrOpen(name, 4);
  ASSERT_TRUE(anchor.IsOpen()) << anchor.Error();
  FirstWord(anchor).store(1234);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int index = 0; index < 4; ++index) {
    threads.emplace_back([&] {
      for (int step = 0; step < 300; ++step) {
        auto memory = TNamedSharedMemory::CreateOrOpen(name, 4);
        // Each handle closes at the end of its step, so the four threads make 1200 opens and
        // closes around the anchor. Failures are counted here and judged after the join.
        if (!memory.IsOpen() || FirstWord(memory).load() != 1234U) failures.fetch_add(1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);

  // Without an anchor, pairs of openers and closers must still meet on one object each time.
  anchor.Close();
  std::atomic<int> split{0};
  // first closes while second opens, and third then opens the name once more. If second had been
  // left on a removed file, third would get a new object and read 0 instead of the stored number.
  // The number is round + 1 so that it is never 0, not even in round 0. All handles are closed
  // when a round ends, so the next one starts without a holder.
  for (int round = 0; round < 1000; ++round) {
    auto first = TNamedSharedMemory::CreateOrOpen(name, 4);
    std::thread closer([&] { first.Close(); });
    auto second = TNamedSharedMemory::CreateOrOpen(name, 4);
    closer.join();
    auto third = TNamedSharedMemory::CreateOrOpen(name, 4);
    FirstWord(second).store(static_cast<std::uint32_t>(round + 1));
    if (FirstWord(third).load() != static_cast<std::uint32_t>(round + 1)) split.fetch_add(1);
  }
  EXPECT_EQ(split.load(), 0) << "an opener was left on a removed object";
}

}  // namespace
}  // namespace tamsora::platform
