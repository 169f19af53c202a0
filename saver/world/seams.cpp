/*
 * Serves draws from a swapped-in source when one is set, else from a built-in generator seeded
 * with 1 until Randomize.
 */
#include "seams.h"

namespace {
TUniformRandom& BuiltIn() {
  static TUniformRandom gen(1);
  return gen;
}
TRandomSource* Current = nullptr;
}  // namespace

TRandomSource& RandomSource() { return Current ? *Current : BuiltIn(); }

void SetRandomSource(TRandomSource* Source) { Current = Source; }

void Randomize(std::uint64_t Seed) { BuiltIn().Seed(Seed); }

int RandomInt(int N) {
  if (N <= 0) return 0;
  int k = static_cast<int>(Random() * N);
  return k < N ? k : N - 1;
}
