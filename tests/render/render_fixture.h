// Shared fixture of the render tests: an offscreen window with a drawer on a
// world built by hand, frame read-back, pixel probes, and the actual image
// written beside the test output when a test fails.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "creatures.h"
#include "default_scene.h"
#include "drawer.h"
#include "env.h"
#include "gl_api.h"
#include "offscreen.h"
#include "png_write.h"
#include "trees.h"

struct TPixel {
  int R, G, B;
};

// The colours the close-scene tests look for.
inline bool Red(const TPixel& p) { return p.R > 150 && p.G < 60 && p.B < 60; }
inline bool Green(const TPixel& p) { return p.G > 150 && p.R < 60 && p.B < 60; }
inline bool Yellow(const TPixel& p) { return p.R > 150 && p.G > 150 && p.B < 60; }

// The close scene's eye height: world units, GL height 0.006.
constexpr double CloseEyeZ = 6;

// Pixels matching a predicate inside a rectangle [X0, X1) x [Y0, Y1).
struct TProbe {
  int Count = 0;
  int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;  // bounding box, inclusive
  int MaxR = 0, MaxG = 0, MaxB = 0;                            // over matching pixels
  int Width() const { return Count ? Right - Left + 1 : 0; }
  int Height() const { return Count ? Bottom - Top + 1 : 0; }
};

inline TProbe Probe(const plat::RgbaImage& Img, const std::function<bool(const TPixel&)>& Match,
                    int X0 = 0, int Y0 = 0, int X1 = -1, int Y1 = -1) {
  if (X1 < 0) X1 = Img.Width;
  if (Y1 < 0) Y1 = Img.Height;
  TProbe p;
  for (int y = std::max(0, Y0); y < std::min(Y1, Img.Height); ++y)
    for (int x = std::max(0, X0); x < std::min(X1, Img.Width); ++x) {
      const std::uint8_t* q = Img.At(x, y);
      TPixel px{q[0], q[1], q[2]};
      if (!Match(px)) continue;
      ++p.Count;
      p.Left = std::min(p.Left, x);
      p.Right = std::max(p.Right, x);
      p.Top = std::min(p.Top, y);
      p.Bottom = std::max(p.Bottom, y);
      p.MaxR = std::max(p.MaxR, px.R);
      p.MaxG = std::max(p.MaxG, px.G);
      p.MaxB = std::max(p.MaxB, px.B);
    }
  return p;
}

inline bool Lit(const TPixel& p) { return p.R + p.G + p.B > 0; }

class RenderTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Display = new plat::OffscreenDisplay();
  }
  static void TearDownTestSuite() {
    delete Display;
    Display = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(Display->Ok()) << Display->Error();
  }

  void TearDown() override {
    if (HasFailure() && Last.Width > 0) {
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      std::string path = std::string(RENDER_TEST_OUTPUT_DIR) + "/" + info->test_suite_name() + "." +
                         info->name() + ".actual.png";
      std::replace(path.begin() + static_cast<long>(std::string(RENDER_TEST_OUTPUT_DIR).size()) + 1, path.end(), '/', '_');
      std::string err;
      if (plat::WritePng(path, Last, err))
        std::printf("actual image written to %s\n", path.c_str());
      else
        std::printf("could not write the actual image: %s\n", err.c_str());
    }
    Drawer.reset();
    Env.reset();
    if (Wnd) Display->DestroyWindow(Wnd);
    Wnd = 0;
    SetRandomSource(nullptr);
  }

  // A world with no units and every flake far outside any culling range, and
  // a drawer on a W x H window with the main window's 30-degree projection,
  // showing neither trails nor the clock.
  void Make(int W = 320, int H = 240) {
    Width = W;
    Height = H;
    Env = std::make_unique<TEnv>(1000.0, Clock);
    for (TSnowflake& f : Env->Snow) {
      f.X = -1e7;
      f.Y = -1e7;
    }
    Wnd = Display->CreateWindow(W, H);
    ASSERT_NE(Wnd, 0u);
    Drawer = std::make_unique<TDrawer>(Wnd, Env.get(), *Display);
    Drawer->SetProjection(W, H);
  }

  // A camera set directly: up vector fields follow the eye as after a camera step.
  static void Aim(TCamera& C, double Ex, double Ey, double Ez, double Lx, double Ly, double Lz) {
    C.EyeX = Ex;
    C.EyeY = Ey;
    C.EyeZ = Ez;
    C.LookX = Lx;
    C.LookY = Ly;
    C.LookZ = Lz;
    C.UpX = Ex;
    C.UpY = Ey;
  }
  void LookFrom(double Ex, double Ey, double Ez, double Lx, double Ly, double Lz) {
    Aim(*Drawer, Ex, Ey, Ez, Lx, Ly, Lz);
  }

  // A predator, a tree, a flake close in front of the eye and one farther
  // off, and one trail segment, seen horizontally from EyeZ just south of
  // the predator.
  void MakeCloseScene(double EyeZ) {
    LookFrom(500, 460, EyeZ, 500, 500, EyeZ);
    Add<TPredator>(495, 500, 0.5, 4);
    Add<TTree>(520, 560, 0, 2);
    Flake(0, 500.5, 463, EyeZ);
    Flake(1, 450, 600, 50);
    Drawer->Settings.ShowTrail = true;
    Env->Trails[0] = TTrail{480, 520, 490, 495};
    Env->TrailPos = 1;
  }

  template <class T>
  T* Add(double X, double Y, double Heading, double Radius) {
    T* u = new T(Env.get());
    u->X = X;
    u->Y = Y;
    u->Heading = Heading;
    u->Radius = Radius;
    Env->AddUnit(u);
    return u;
  }

  TSnowflake& Flake(int I, double X, double Y, double Height) {
    TSnowflake& f = Env->Snow[static_cast<std::size_t>(I)];
    f.X = X;
    f.Y = Y;
    f.Height = Height;
    return f;
  }

  const plat::RgbaImage& Frame() {
    Drawer->Render();
    EXPECT_TRUE(Display->ReadPixels(Wnd, Last));
    return Last;
  }

  // Image row of a point at GL height Zgl and GL distance Dgl straight ahead
  // of an eye looking horizontally from GL height EyeZgl.
  double RowFor(double Zgl, double Dgl, double EyeZgl) const {
    const double t = std::tan(15 * 3.14159265358979323846 / 180);
    return Height / 2.0 - (Height / 2.0) * ((Zgl - EyeZgl) / Dgl) / t;
  }

  static inline plat::OffscreenDisplay* Display = nullptr;
  TFakeClock Clock{12 * 3600.0};
  std::unique_ptr<TEnv> Env;
  std::unique_ptr<TDrawer> Drawer;
  plat::WindowId Wnd = 0;
  int Width = 0, Height = 0;
  plat::RgbaImage Last;
};
