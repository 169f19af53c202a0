// One world step with the main window's start-up population, and the flake
// update alone, in microseconds.
#include <benchmark/benchmark.h>

#include "ecosystem.h"

namespace {

struct StepClock : TClock {
  double T = 1000;
  double Now() override { return T += 1.0 / 60; }
};

void BM_Step(benchmark::State& State) {
  StepClock Clock;
  TUniformRandom Gen(42);
  SetRandomSource(&Gen);
  TEnv Env(1000, Clock);
  PopulateWorld(Env);
  for (auto _ : State) {
    benchmark::DoNotOptimize(Env.Step());
    State.PauseTiming();
    RestockWorld(Env);
    State.ResumeTiming();
  }
  State.counters["units"] = static_cast<double>(Env.Units.size());
  SetRandomSource(nullptr);
}
BENCHMARK(BM_Step)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The snowfall alone: with the widest vectors this processor has, with two
// lanes (what the Windows build runs) and with the baseline's (processors
// without AVX).
void FlakeUpdate(benchmark::State& State, TSnowflake::TVectors Vectors) {
  StepClock Clock;
  TEnv Env(1000, Clock);
  for (auto _ : State) {
    TSnowflake::UpdateAll(Env.Snow.data(), Env.Snow.size(), 1.0 / 60, Vectors);
    benchmark::ClobberMemory();
  }
  State.counters["flakes"] = static_cast<double>(Env.Snow.size());
}
void BM_FlakeUpdate(benchmark::State& State) { FlakeUpdate(State, TSnowflake::TVectors::Widest); }
void BM_FlakeUpdateTwoLanes(benchmark::State& State) { FlakeUpdate(State, TSnowflake::TVectors::TwoLanes); }
void BM_FlakeUpdateBaseline(benchmark::State& State) { FlakeUpdate(State, TSnowflake::TVectors::Baseline); }
BENCHMARK(BM_FlakeUpdate)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_FlakeUpdateTwoLanes)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_FlakeUpdateBaseline)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
