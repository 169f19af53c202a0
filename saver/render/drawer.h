// The renderer and chase camera: draws the world with fixed-function
// OpenGL 1.1 + GLU into a window's GL surface, and flies the camera after a
// predator.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "env.h"
#include "gl_surface.h"
#include "settings.h"

// True when the drawer draws into a preview window given on the command line;
// chooses the constructor's projection. Set before the drawer is created.
extern bool IsPreview;

// Unit normal of the triangle A, B, C in single precision; it points to the
// side from which A, B, C run anticlockwise. Three points on one line have no
// normal: the result is then (0, 0, 1), so lighting stays finite.
std::array<float, 3> FaceNormal(double x1, double y1, double z1, double x2, double y2, double z2,
                                double x3, double y3, double z3);

// New value of one velocity component that seeks Gain / 3 times Offset,
// changing by at most MaxAccel * Dt.
double Approach(double Dt, double Offset, double Current, double MaxAccel, double Gain);

// Black linear fog in the current context.
void SetupFog();

// One tier of a fir tree in the current model-view matrix.
void DrawTier(double BaseGreen, double TopGreen);

// Text output on a window's GL surface for the clock, shaped like a form
// canvas: font name, size and colour, brush style, clip rectangle. Text is
// drawn into the current GL frame (before it is presented), leaving every GL
// state as it was.
class TCanvas {
public:
  enum TBrushStyle { bsSolid, bsClear };
  struct TFont {
    std::string Name = "Verdana";
    int Size = 8;  // points
    std::uint8_t R = 0, G = 0, B = 0;
  };
  struct TBrush {
    TBrushStyle Style = bsSolid;
    std::uint8_t R = 255, G = 255, B = 255;
  };

  explicit TCanvas(plat::GLSurface* AHandle) : Handle(AHandle) {}
  plat::Rect ClipRect() const;
  // False when no font could be had (nothing is drawn then).
  bool TextOut(int X, int Y, const std::string& Utf8);

  plat::GLSurface* Handle;
  TFont Font;
  TBrush Brush;

private:
  // The last text rasterised; the clock changes once a second.
  std::string CachedKey;
  plat::TextBitmap Cached;
  bool CachedOk = false;
  std::vector<std::uint8_t> Rgba;
};

// Primitive batches issued, counted where they are issued; lets tests check
// culling without reading pixels.
struct TDrawCounts {
  std::int64_t Bodies = 0;
  std::int64_t Trees = 0;
  std::int64_t SnowPoints = 0;
  std::int64_t SnowStars = 0;
  std::int64_t TrailSegments = 0;
  std::int64_t Texts = 0;
};

class TDrawer {
public:
  // How DrawSnow sends the flakes: one begin/end per flake, or OpenGL 1.1
  // vertex arrays in the same order (same pixels, far fewer calls).
  enum class TSnowPath { Immediate, VertexArrays };

  TDrawer(plat::WindowId AWnd, TEnv* AEnv, plat::GLDisplay& Display);
  ~TDrawer();
  TDrawer(const TDrawer&) = delete;
  TDrawer& operator=(const TDrawer&) = delete;

  void SetupPixelFormat(plat::GLSurface& ADC);

  double GLX(double X) const { return 2 * X / Env->Size - 1; }
  double GLY(double Y) const { return 2 * Y / Env->Size - 1; }
  double GLZ(double Z) const { return Z / Env->Size; }

  void DrawUnits(double Brightness);
  void DrawSnow(double Brightness);
  void DrawTrails();
  void Render();

  void MoveCamera(double Dt);
  void FollowNext(const TUnitClass& AClass);

  const plat::WindowId Wnd;
  TEnv* const Env;
  plat::GLContextId RC = 0;
  std::unique_ptr<plat::GLSurface> DC;
  std::unique_ptr<TCanvas> Canvas;
  double MaxAccel = 100;
  double EyeX, EyeY, EyeZ = 80;
  double LookX, LookY, LookZ = 10;
  double UpX = 0, UpY = 0;
  double EyeVelX = 0, EyeVelY = 0, EyeVelZ = 0;
  double LookVelX = 0, LookVelY = 0, LookVelZ = 0;
  TUnitRef Target;
  double OrbitAngle = 0;
  double OrbitDist = 0;

  TSnowPath SnowPath = TSnowPath::VertexArrays;
  TDrawCounts Counts;
  // A further line of text drawn under the clock (the frame statistics when
  // asked for); empty draws none.
  std::string OverlayLine;

private:
  void DrawSnowImmediate(double Brightness);
  void DrawSnowArrays(double Brightness);
  void DrawClock();
  void DrawOverlayLine();
  // Its own canvas: the line and the clock change at different times, and
  // each canvas keeps its last text rasterised.
  std::unique_ptr<TCanvas> OverlayCanvas;

  // Reused between frames by the vertex-array snow path.
  struct TRun {
    unsigned Mode;
    int First;
    int Count;
  };
  std::vector<float> SnowVerts, SnowColors;  // near flakes, drawn as runs
  std::vector<float> FarVerts, FarColors;    // far points, one call
  std::vector<TRun> SnowRuns;
};
