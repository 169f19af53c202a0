// The units' part of a world step (no snowfall) at 1x, 4x and 16x the main
// window's start-up population on the same field, and how its cost grows with
// the number of units: 2 in the printed exponent means quadratic.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "creatures.h"
#include "ecosystem.h"
#include "env.h"
#include "trees.h"

namespace {

struct StepClock : TClock {
  double T = 1000;
  double Now() override { return T += 1.0 / 60; }
};

// Each step is followed by the main window's top-up, scaled with the
// population and kept out of the timing.
void BM_UnitsPart(benchmark::State& State) {
  const int K = static_cast<int>(State.range(0));
  StepClock Clock;
  TUniformRandom Gen(42);
  SetRandomSource(&Gen);
  {
    TEnv Env(1000, Clock, 0);
    PopulateWorld(Env, K);
    for (auto _ : State) {
      benchmark::DoNotOptimize(Env.Step());
      State.PauseTiming();
      RestockWorld(Env, K);
      State.ResumeTiming();
    }
    State.counters["units"] = static_cast<double>(Env.Units.size());
  }
  SetRandomSource(nullptr);
}
BENCHMARK(BM_UnitsPart)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

// The console output as usual (without colour: the figures are read from
// logs too), and the median CPU time of each population kept for the growth
// summary.
class GrowthReporter : public benchmark::ConsoleReporter {
public:
  GrowthReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run& R : Runs) {
      const bool Median = R.run_type == Run::RT_Aggregate && R.aggregate_name == "median";
      if (R.run_type == Run::RT_Iteration || Median) {
        int K = std::stoi(R.run_name.args);
        // A median, once there, is not replaced by a single run.
        if (Median || !HaveMedian[K]) CpuMicros[K] = R.GetAdjustedCPUTime();
        HaveMedian[K] = HaveMedian[K] || Median;
      }
    }
  }

  void PrintGrowth() const {
    auto One = CpuMicros.find(1);
    if (One == CpuMicros.end() || One->second <= 0) return;
    std::printf("units' part per step, CPU time (the median when repeated):\n");
    for (const auto& [K, T] : CpuMicros) {
      std::printf("  %2dx population: %10.1f us  (%6.2fx the 1x figure", K, T, T / One->second);
      if (K > 1) std::printf(", growth exponent %.2f", std::log(T / One->second) / std::log(double(K)));
      std::printf(")\n");
    }
  }

private:
  std::map<int, double> CpuMicros;
  std::map<int, bool> HaveMedian;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  GrowthReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  Reporter.PrintGrowth();
  benchmark::Shutdown();
  return 0;
}
