// The saver's default world without its window: the main window's start-up
// population and camera, its resize projection and its per-frame top-ups,
// stepped by a clock set by hand. Shared by the capture tool, the render
// tests and the render benchmark.
#pragma once

#include <cstdint>
#include <memory>

#include "drawer.h"
#include "env.h"
#include "gl_surface.h"
#include "seams.h"

class TFakeClock : public TClock {
public:
  explicit TFakeClock(double Start) : T(Start) {}
  double Now() override { return T; }
  void Advance(double Seconds) {
    T += Seconds;
    if (T >= 86400) T -= 86400;  // the clock is a time of day
  }
  double T;
};

class TDefaultScene {
public:
  // Seeds the program's generator with Seed, builds the world of edge 1000,
  // a drawer on Wnd (no preview, showing what Settings says) and the population: 251 trees,
  // 51 herbivores, 21 predators; the camera follows the last predator from
  // behind (OrbitAngle pi, OrbitDist 60). Then sizes the view like the main
  // window's first resize (viewport, 30-degree projection, one frame).
  TDefaultScene(plat::GLDisplay& Display, plat::WindowId Wnd, std::uint64_t Seed, TSettings Settings = {});

  // One frame of the main window: advance the clock by StepSeconds, step the
  // world, move the camera, render when Draw, top the populations up.
  void Frame(double StepSeconds, bool Draw);

  // The main window's resize handler for a client area of W x H.
  void Resize(int W, int H);

  TFakeClock Clock;
  TEnv Env;
  TDrawer Drawer;
};
