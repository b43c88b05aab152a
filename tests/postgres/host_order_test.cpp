// The host order of LoadBalanceHosts where the library has none of its own: every order of the
// hosts comes up, the entries of the host, hostaddr and port lists move together, and lists
// that do not pair up (or name one host) stay as they are.
#include "postgres/host_order.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

namespace tamsora::postgres::test {
namespace {

TEST(HostOrder, EveryOrderComesUpAndTheListsMoveTogether) {
  std::mt19937 random(7);
  const THostList list{"a,b,c", "10.0.0.1,10.0.0.2,10.0.0.3", "5431,5432,5433"};
  std::set<std::string> orders;
  for (int draw = 0; draw < 200; ++draw) {
    const THostList shuffled = ShuffledHostList(list, random);
    orders.insert(shuffled.Host);
    // Host x goes with address 10.0.0.n and port 543n wherever it lands.
    for (std::size_t i = 0; i < 3; ++i) {
      const char host = shuffled.Host[2 * i];
      const char n = static_cast<char>('1' + (host - 'a'));
      EXPECT_EQ(shuffled.HostAddr.substr(9 * i + 7, 1), std::string(1, n)) << shuffled.HostAddr;
      EXPECT_EQ(shuffled.Port.substr(5 * i + 3, 1), std::string(1, n)) << shuffled.Port;
    }
  }
  EXPECT_EQ(orders, (std::set<std::string>{"a,b,c", "a,c,b", "b,a,c", "b,c,a", "c,a,b", "c,b,a"}));
}

TEST(HostOrder, ListsThatDoNotPairUpOrNameOneHostStayAsTheyAre) {
  std::mt19937 random(11);
  const THostList cases[] = {
      {"a,b", "", "1,2,3"},      // ports for three hosts
      {"a,b,c", "1.1.1.1", ""},  // one address for three hosts
      {"only", "", "5432"},     {"", "", "5432,5433"}, {"", "", ""},
  };
  for (const THostList& list : cases) {
    for (int draw = 0; draw < 20; ++draw) {
      const THostList same = ShuffledHostList(list, random);
      EXPECT_EQ(same.Host, list.Host);
      EXPECT_EQ(same.HostAddr, list.HostAddr);
      EXPECT_EQ(same.Port, list.Port);
    }
  }
  // One port serves every host and stays one.
  bool moved = false;
  for (int draw = 0; draw < 50; ++draw) {
    const THostList shuffled = ShuffledHostList({"a,b", "", "6432"}, random);
    EXPECT_EQ(shuffled.Port, "6432");
    moved = moved || shuffled.Host == "b,a";
  }
  EXPECT_TRUE(moved);
}

}  // namespace
}  // namespace tamsora::postgres::test
