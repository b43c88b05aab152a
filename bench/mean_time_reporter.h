// The reporter of the benchmarks that print ratios after their run: the console output as
// usual (tabular counters, no colours), and per benchmark its mean real time per iteration in
// seconds (the time of its run, or the mean aggregate when it was repeated) and its counters.
// Used by the benchmark program's main thread only.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tamsora::bench {

class TMeanTimeReporter : public benchmark::ConsoleReporter {
 public:
  TMeanTimeReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool single = run.run_type == Run::RT_Iteration && run.iterations > 0;
      const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
      if (!single && !mean) continue;
      const std::string name = run.run_name.str();
      Times_[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      for (const auto& [counter, value] : run.counters) Counters_[counter][name] = value.value;
    }
  }

  // Seconds per iteration of the benchmark name; nullopt when it did not run.
  [[nodiscard]] std::optional<double> Time(const std::string& name) const {
    const auto found = Times_.find(name);
    if (found == Times_.end()) return std::nullopt;
    return found->second;
  }
  // The time of top over the time of bottom; nullopt when either did not run (or took no time).
  [[nodiscard]] std::optional<double> Ratio(const std::string& top,
                                            const std::string& bottom) const {
    const std::optional<double> a = Time(top);
    const std::optional<double> b = Time(bottom);
    if (!a || !b || *b <= 0) return std::nullopt;
    return *a / *b;
  }
  // The value of counter for every benchmark that reported it, by benchmark name.
  [[nodiscard]] const std::map<std::string, double>& Counter(const std::string& counter) const {
    static const std::map<std::string, double> kNone;
    const auto found = Counters_.find(counter);
    return found == Counters_.end() ? kNone : found->second;
  }

 private:
  std::map<std::string, double> Times_;
  std::map<std::string, std::map<std::string, double>> Counters_;
};

}  // namespace tamsora::bench
