#include "snow.h"

#include "env.h"
#include "seams.h"

TSnowflake::TSnowflake(TEnv* AEnv, double Phase) : Env(AEnv) {
  X = (3 * Random() - 1) * Env->Size;
  Y = (3 * Random() - 1) * Env->Size;
  double h = 2 * Phase - 1;
  if (h < 0) {
    GroundTime = -10 * h;
    h = 0;
  } else {
    GroundTime = 10.0;
  }
  Height = 200 * h;
  VelX = 0;
  VelY = 0;
  VelZ = -20.0;
  DriftTimer = 0;
}

void TSnowflake::Update(double dt) {
  VelZ -= 1.0 * dt;
  if (VelZ < -20) VelZ = -20;
  if (Height > 0) {
    DriftTimer -= dt;
    if (DriftTimer < 0) {
      DriftTimer = 0.5;
      VelX = 5 * (Random() - 0.5);
      VelY = 5 * (Random() - 0.5);
    }
  } else {
    GroundTime -= dt;
    VelX = 0;
    VelY = 0;
    if (GroundTime < 0) {
      Height = 200.0;
      GroundTime = 10.0;
    }
  }
  Advance(dt);
}

void TSnowflake::Advance(double dt) {
  X += VelX * dt;
  Y += VelY * dt;
  Height += VelZ * dt;
  if (Height < 0) Height = 0;
}
