// One snowflake: falls, lies on the ground for a while, starts again at the top.
#pragma once

class TEnv;

class TSnowflake {
public:
  TSnowflake(TEnv* AEnv, double Phase);
  void Update(double dt);
  void Advance(double dt);

  TEnv* Env;
  double X;
  double Y;
  double Height;
  double GroundTime;
  double VelX;
  double VelY;
  double VelZ;
  double DriftTimer;
};
