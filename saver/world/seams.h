// The two ways the outside world reaches the simulation: a clock and a
// uniform random source. Production plugs in a steady clock and one seeded
// generator; tests plug in a fake clock and a scripted sequence.
#pragma once

#include <cstdint>
#include <random>

// A clock read in seconds modulo one day, millisecond resolution. The world
// steps by the difference of two readings. Production's runs steadily (it
// never jumps with daylight saving or a clock being set); tests script it.
class TClock {
public:
  virtual ~TClock() = default;
  virtual double Now() = 0;
  // The local time of day in seconds since midnight, for the one seeding of
  // the generator; a clock that keeps the time of day answers Now().
  virtual double TimeOfDay() { return Now(); }
};

// Uniform reals in [0, 1).
class TRandomSource {
public:
  virtual ~TRandomSource() = default;
  virtual double Next() = 0;
};

// The production generator: a 64-bit Mersenne twister giving 53-bit reals.
class TUniformRandom : public TRandomSource {
public:
  explicit TUniformRandom(std::uint64_t Seed = 1) : Gen(Seed) {}
  void Seed(std::uint64_t S) { Gen.seed(S); }
  double Next() override { return static_cast<double>(Gen() >> 11) * 0x1.0p-53; }

private:
  std::mt19937_64 Gen;
};

// The program's one random generator. SetRandomSource swaps in another source
// (tests); passing nullptr goes back to the built-in generator.
TRandomSource& RandomSource();
void SetRandomSource(TRandomSource* Source);
// Seeds the built-in generator (the main window does this once, from the clock).
void Randomize(std::uint64_t Seed);

// r: a fresh uniform real in [0, 1).
inline double Random() { return RandomSource().Next(); }
// A uniform integer in 0 .. N-1, from one draw.
int RandomInt(int N);

// Elapsed time between two clock readings, taken modulo one day: a negative
// difference means midnight fell in between.
inline double ElapsedSeconds(double From, double To) {
  double d = To - From;
  if (d < 0) d += 86400.0;
  return d;
}
