// Many threads sharing one server-database provider: the provider's lock serialises every
// statement on its one connection (a connection of the client library must not be used by two
// threads at once), so each thread sees exactly its own results and the log sees every
// statement once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "postgres_fixture.h"

namespace tamsora::postgres::test {
namespace {

constexpr int kThreads = 6;
constexpr int kRounds = 30;

TEST_F(PostgresProviderTest, ThreadsSharingOneProviderSeeOnlyTheirOwnResults) {
  Provider->ExecSQL("CREATE TABLE w (thread int4, round int4, label text)");
  Log->Clear();
  std::atomic<int> wrong{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        try {
          const std::string label =
              "thread " + std::to_string(t) + " round " + std::to_string(round);
          Provider->ExecSQL("INSERT INTO w VALUES ($1, $2, $3)", {t, round, label});
          InterfacePtr<IDataSet> mine = Provider->OpenSQL(
              "SELECT count(*) AS n, max(label) AS l FROM w WHERE thread = $1 AND round = $2",
              {t, round});
          if (mine->GetAsInteger("n") != 1 || mine->GetAsString("l") != label) ++wrong;
        } catch (...) {
          ++failures;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(Provider->OpenSQL("SELECT count(*) AS n FROM w")->GetAsInteger("n"),
            kThreads * kRounds);
  EXPECT_EQ(Log->Calls().size(), static_cast<std::size_t>(kThreads * kRounds * 2 + 1));
}

}  // namespace
}  // namespace tamsora::postgres::test
