// Spreading the sessions of many providers over the hosts of one connection setting: the
// comma-separated host, hostaddr and port lists of a connection put into one random order,
// entry by entry, as a library without its own load balancing needs them. Thread-safe (no
// state; the caller's random engine is the caller's).
#pragma once

#include <random>
#include <string>

namespace tamsora::postgres {

// The host lists of one connection, in libpq's form: Host and HostAddr empty or one entry per
// host; Port empty, one port for every host, or one per host.
struct THostList {
  std::string Host;
  std::string HostAddr;
  std::string Port;
};

// list with its hosts in an order drawn from random: entry i of Host, HostAddr and Port (when
// it has one per host) moves together. Lists whose entry counts disagree, or that name fewer
// than two hosts, come back as they are (the library reports a mismatch when it connects).
[[nodiscard]] THostList ShuffledHostList(const THostList& list, std::mt19937& random);

}  // namespace tamsora::postgres
