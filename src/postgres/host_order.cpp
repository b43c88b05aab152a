#include "postgres/host_order.h"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <string_view>
#include <vector>

namespace tamsora::postgres {

namespace {

// The entries of a comma-separated list ("" has none).
std::vector<std::string> Entries(std::string_view list) {
  std::vector<std::string> entries;
  if (list.empty()) return entries;
  for (;;) {
    const std::size_t comma = list.find(',');
    entries.emplace_back(list.substr(0, comma));
    if (comma == std::string_view::npos) return entries;
    list.remove_prefix(comma + 1);
  }
}

std::string Joined(const std::vector<std::string>& entries, const std::vector<std::size_t>& order) {
  std::string list;
  for (const std::size_t index : order) {
    if (!list.empty()) list += ',';
    list += entries[index];
  }
  return list;
}

}  // namespace

THostList ShuffledHostList(const THostList& list, std::mt19937& random) {
  const std::vector<std::string> hosts = Entries(list.Host);
  const std::vector<std::string> addresses = Entries(list.HostAddr);
  const std::vector<std::string> ports = Entries(list.Port);
  const std::size_t count = std::max(hosts.size(), addresses.size());
  const bool hostsFit = hosts.empty() || hosts.size() == count;
  const bool addressesFit = addresses.empty() || addresses.size() == count;
  const bool portsFit = ports.size() <= 1 || ports.size() == count;
  if (count < 2 || !hostsFit || !addressesFit || !portsFit) return list;

  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::shuffle(order.begin(), order.end(), random);
  THostList shuffled = list;
  if (!hosts.empty()) shuffled.Host = Joined(hosts, order);
  if (!addresses.empty()) shuffled.HostAddr = Joined(addresses, order);
  if (ports.size() > 1) shuffled.Port = Joined(ports, order);
  return shuffled;
}

}  // namespace tamsora::postgres
