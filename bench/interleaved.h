// Interleaved timing of a raw loop and the module on the same work: one query of each, one after
// the other, each timed on its own. Load on a shared machine then falls on both alike, so the
// ratio is steadier than that of two benchmarks run one after the other (most of all for short
// queries that spend much of their time in system calls).
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace tamsora::bench {

// Runs raw(i) and module(i) alternately for i in [0, queries) in every iteration of state, after
// reset() (not timed; for work that must start from the same state each time, such as an
// empty table). Counters: raw_us and provider_us, the mean time of one query of each in
// microseconds, and ratio, module time / raw time. The clock read that separates the two is
// counted on both sides.
template <class Reset, class Raw, class Module>
void Interleaved(benchmark::State& state, int queries, const Reset& reset, const Raw& raw,
                 const Module& module) {
  using Clock = std::chrono::steady_clock;
  Clock::duration rawTime{};
  Clock::duration moduleTime{};
  for (auto _ : state) {
    reset();
    for (int i = 0; i < queries; ++i) {
      const auto start = Clock::now();
      raw(i);
      const auto middle = Clock::now();
      module(i);
      moduleTime += Clock::now() - middle;
      rawTime += middle - start;
    }
  }
  const double rawSeconds = std::chrono::duration<double>(rawTime).count();
  const double moduleSeconds = std::chrono::duration<double>(moduleTime).count();
  const double perQuery = 1e6 / (static_cast<double>(state.iterations()) * queries);
  state.counters["raw_us"] = rawSeconds * perQuery;
  state.counters["provider_us"] = moduleSeconds * perQuery;
  state.counters["ratio"] = rawSeconds > 0 ? moduleSeconds / rawSeconds : 0;
}

// Interleaved with nothing to reset between iterations.
template <class Raw, class Module>
void Interleaved(benchmark::State& state, int queries, const Raw& raw, const Module& module) {
  Interleaved(
      state, queries, [] {}, raw, module);
}

}  // namespace tamsora::bench
