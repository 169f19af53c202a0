// Shared helpers for the world's tests: a fake clock, a scripted random
// source and a way to put units exactly where a case needs them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "creatures.h"
#include "env.h"
#include "seams.h"
#include "trees.h"

struct FakeClock : TClock {
  double T = 1000.0;
  double Now() override { return T; }
};

// Returns the given values in order, then Fallback; counts every draw.
struct ScriptedRandom : TRandomSource {
  std::vector<double> Seq;
  double Fallback = 0.5;
  std::size_t Draws = 0;
  double Next() override {
    double v = Draws < Seq.size() ? Seq[Draws] : Fallback;
    ++Draws;
    return v;
  }
};

// Installs a random source for the lifetime of the guard.
struct UseRandom {
  explicit UseRandom(TRandomSource& S) : Previous(&RandomSource()) { SetRandomSource(&S); }
  ~UseRandom() { SetRandomSource(Previous); }
  TRandomSource* Previous;
};

// A world with a seeded generator; units are placed by hand.
class WorldTest : public ::testing::Test {
protected:
  WorldTest() : Guard(Gen), Env(1000.0, Clock) {}

  template <class T>
  T* Place(double X, double Y, double Radius, double Heading = 0) {
    auto* U = new T(&Env);
    U->X = X;
    U->Y = Y;
    U->Radius = Radius;
    U->Heading = Heading;
    Env.AddUnit(U);
    return U;
  }

  FakeClock Clock;
  TUniformRandom Gen{12345};
  UseRandom Guard;
  TEnv Env;
};

// A mode that only moves, at a fixed speed and turn, for steering tests.
struct DriveMode : TMoveMode {
  DriveMode(TEnvUnit* Owner, double Speed, double Turn = 0) : TMoveMode(Owner), Speed(Speed), Turn(Turn) {}
  void Act(double dt) override { Owner->Move(dt, Speed, Turn); }
  double Speed;
  double Turn;
};
