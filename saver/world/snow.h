// One snowflake: falls, lies on the ground for a while, starts again at the top.
#pragma once

#include <cstddef>

class TEnv;

class TSnowflake {
public:
  TSnowflake(TEnv* AEnv, double Phase);
  void Update(double dt);
  void Advance(double dt);
  // Update for Count flakes in order: the world's whole snowfall in one call,
  // several flakes at a time in vector registers. Widest uses the widest
  // vectors this processor has, TwoLanes two lanes at most (with AVX where
  // there is AVX), Baseline those every x86-64 has; all give exactly what
  // Update gives flake by flake.
  enum class TVectors { Widest, TwoLanes, Baseline };
  static void UpdateAll(TSnowflake* First, std::size_t Count, double dt, TVectors Vectors = TVectors::Widest);

  // Eight doubles and nothing else: one flake to a cache line, since every
  // step streams the whole snowfall through memory. UpdateAll reads them as
  // pairs in this order.
  double X;
  double Y;
  double Height;
  double GroundTime;
  double VelX;
  double VelY;
  double VelZ;
  double DriftTimer;
};
