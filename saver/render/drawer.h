// The renderer and chase camera: draws the world with fixed-function
// OpenGL 1.1 (and the view matrices of view_matrix.h) into a window's GL
// surface, and flies the camera after a predator.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "camera.h"
#include "env.h"
#include "gl_surface.h"
#include "settings.h"
#include "view.h"

// Unit normal of the triangle A, B, C in single precision; it points to the
// side from which A, B, C run anticlockwise. Three points on one line have no
// normal: the result is then (0, 0, 1), so lighting stays finite.
std::array<float, 3> FaceNormal(double x1, double y1, double z1, double x2, double y2, double z2,
                                double x3, double y3, double z3);

// The views' projection: vertical field of view in degrees, near and far
// planes.
constexpr double ViewFovY = 30;
constexpr double ViewNear = 0.001;
constexpr double ViewFar = 1000;

// The viewport (X, Y, Width, Height) with the views' projection at the
// aspect Width / Height; leaves the model-view matrix current.
void SetViewProjection(int X, int Y, int Width, int Height);

// Clears the current surface's colour, depth and stencil buffers, as each
// frame starts. The stencil is never tested; it is cleared with the depth
// because the two share their words, which a software rasteriser then
// fills whole instead of masking out the stencil bits pixel by pixel.
void ClearSurface();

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
  // The cached text's pixels, and the font and brush colours they were made
  // with (none: to be made). With a clear brush only the smallest rectangle
  // holding every pixel of some coverage is kept and drawn: the pixels
  // around it would blend to the frame's own, but cost the rasteriser as
  // much as the rest. Its left column and top row in the text cell
  // (top-down) and its size.
  std::vector<std::uint8_t> Rgba;
  std::optional<std::array<std::uint8_t, 7>> RgbaOf;
  int RgbaLeft = 0, RgbaTop = 0, RgbaWidth = 0, RgbaHeight = 0;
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

// The renderer. It carries the camera of its own window's main view (the
// camera fields are its own, by their long-standing names); further views
// bring cameras of their own.
class TDrawer : public TCamera {
public:
  // How DrawSnow sends the flakes: one begin/end per flake, or OpenGL 1.1
  // vertex arrays in the same order (same pixels, far fewer calls).
  enum class TSnowPath { Immediate, VertexArrays };

  // AIsPreview: the window is a preview window given on the command line
  // (it chooses the first projection). ASettings: what the frames show.
  TDrawer(plat::WindowId AWnd, TEnv* AEnv, plat::GLDisplay& Display, bool AIsPreview = false,
          TSettings ASettings = {});
  ~TDrawer();
  TDrawer(const TDrawer&) = delete;
  TDrawer& operator=(const TDrawer&) = delete;

  // The window's pixel format: double-buffered, 16 colour bits, a depth
  // buffer as deep as the back end has (64 asked) and a stencil bit.
  static constexpr plat::PixelFormatRequest PixelFormat{16, 64, 1, true};
  void SetupPixelFormat(plat::GLSurface& ADC);

  // The whole window's view: viewport (0, 0, W, H) and its projection.
  void SetProjection(int ClientWidth, int ClientHeight) { SetViewProjection(0, 0, ClientWidth, ClientHeight); }

  double GLX(double X) const { return 2 * X / Env->Size - 1; }
  double GLY(double Y) const { return 2 * Y / Env->Size - 1; }
  double GLZ(double Z) const { return Z / Env->Size; }

  void DrawUnits(double Brightness);
  void DrawSnow(double Brightness);
  void DrawTrails();
  // One frame through the drawer's own camera, with the current viewport
  // and projection; then presents it.
  void Render();
  // One frame of several views: each surface is cleared whole once (what no
  // view covers stays black), each view drawn with its own viewport,
  // scissor, 30-degree projection of its own aspect and camera, the clock at
  // its top-left corner; the overlay line on the primary view; one swap per
  // surface. Leaves the drawer's window current.
  void RenderViews(const std::vector<TView>& Views);

  void MoveCamera(double Dt) { TCamera::MoveCamera(*Env, Dt); }
  void FollowNext(const TUnitClass& AClass) { TCamera::FollowNext(*Env, AClass); }

  const plat::WindowId Wnd;
  TEnv* const Env;
  const bool IsPreview;
  TSettings Settings;
  plat::GLContextId RC = 0;
  std::unique_ptr<plat::GLSurface> DC;
  std::unique_ptr<TCanvas> Canvas;

  TSnowPath SnowPath = TSnowPath::VertexArrays;
  // Units, flakes and trail segments wholly outside the view volume (widened
  // by a margin of pixels) are not sent: the same pixels for less work. Off,
  // only the squared-distance limits cull.
  bool CullToView = true;
  TDrawCounts Counts;
  // A further line of text drawn under the clock (the frame statistics when
  // asked for); empty draws none.
  std::string OverlayLine;

private:
  void DrawSnowImmediate(double Brightness);
  void DrawSnowArrays(double Brightness);
  // The scene seen through Cam (model-view pushed and popped).
  void DrawScene();
  void DrawView(const TView& V);
  // Clock and overlay line in the rectangle (Left, Top, Width, Height) of
  // the canvas's window, top-down pixels.
  void DrawClock(TCanvas& C, int Left, int Top, int Height);
  void DrawOverlayLine(plat::GLSurface* Surface, int Left, int Top, int Width, int Height);
  plat::GLSurface* SurfaceFor(plat::WindowId Surface);

  // The camera the scene is drawn through; culling measures from its eye.
  const TCamera* Cam = this;
  plat::GLDisplay& Display;
  // Windows of other views' surfaces, by window (made on first use).
  std::vector<std::pair<plat::WindowId, std::unique_ptr<plat::GLSurface>>> OtherSurfaces;
  // The clock of each view after the first (each keeps its own size and
  // last text).
  std::vector<std::unique_ptr<TCanvas>> ViewCanvases;
  // Its own canvas: the line and the clock change at different times, and
  // each canvas keeps its last text rasterised.
  std::unique_ptr<TCanvas> OverlayCanvas;

  // Reused between frames by the vertex-array snow path.
  struct TRun {
    unsigned Mode;
    int First;
    int Count;
  };
  // The four side planes of the current view volume, widened by a margin
  // of pixels, in the coordinates of the current model-view matrix.
  class TViewVolume {
  public:
    explicit TViewVolume(bool Enabled);
    // The sphere of radius R (model-view units) around X, Y, Z lies wholly
    // outside.
    bool Misses(double X, double Y, double Z, double R) const;
    // The segment A-B in the plane z = 0 lies wholly outside (both ends
    // beyond one plane).
    bool MissesSegment(double Ax, double Ay, double Bx, double By) const;
    // The same planes (or both off): the same flakes and segments culled.
    bool operator==(const TViewVolume& O) const;
    // For testing many spheres of radius R: each plane's four coefficients
    // and the bound below which Misses finds a sphere beyond it, so that
    // Misses(X, Y, Z, R) holds exactly when for some plane
    // ((a X + b Y) + c Z) + d < bound. False when off (nothing missed).
    bool Bounds(double R, double (&Out)[4][5]) const;

  private:
    bool On;
    double P[4][4] = {};
    double Len[4] = {};
  };
  // The flakes one view can show, in snowfall order, with their squared
  // ground distance from its eye: within range of the eye and inside (or
  // just outside: each pass tests again exactly) the view volume of at least
  // one of its passes (the scene and its mirror image). The one part of
  // drawing the snow that reads the whole snowfall; the sets of several
  // views are found in one scan. A pass reuses the set of its view while
  // KeepNearFlakes is set (within one scene or one frame of views),
  // otherwise scans anew.
  struct TNearFlake {
    double X, Y, Height, D2;
  };
  struct TNearSet {
    double EyeX, EyeY;
    std::vector<TViewVolume> Volumes;
    // The flakes of each consecutive stretch of ScanChunk flakes of the
    // snowfall (stretches are scanned by two threads at once).
    std::vector<std::vector<TNearFlake>> Parts;
  };
  // A frame has been presented: the driver has built the pipelines of every
  // kind of draw (until then, Render hands the clear and the scene to the
  // rasteriser early, see there).
  bool Presented = false;
  std::vector<TNearSet> NearSets;  // EyeX, EyeY and Volumes set by the caller
  std::size_t NearSet = 0;         // the set of the view being drawn
  bool KeepNearFlakes = false;
  // Fills the flakes of every near set in one scan of the snowfall.
  void ScanSnow();
  void ScanPart(std::size_t K);
  const TNearSet& NearFlakesOf(const TCamera& C);
  // Near set K for the camera Cam, whose eye transformation is current: its
  // eye and the view volumes of its scene and of its mirror image.
  void PrepareNearSet(std::size_t K);
  // The eye transformation of Cam, and the mirror image's, applied to the
  // model-view matrix.
  void ApplyEye();
  void ApplyMirror();
  // A view's viewport, projection, point and line widths and camera, and
  // back to the drawer's own camera and unit widths.
  void BeginView(const TView& V);
  void EndView(const TView& V);

  // One pass's snow as vertex arrays: far points in one call, near points
  // and stars as runs; the last grey sent (negative: nothing) and the
  // counts of what is sent.
  struct TSnowBatch {
    std::vector<float> Verts, Colors;        // near flakes, drawn as runs
    std::vector<float> FarVerts, FarColors;  // far points, one call
    std::vector<TRun> Runs;
    double Last = -1;
    std::int64_t Points = 0, Stars = 0;
  };
  // The trail segments as one vertex array of lines.
  struct TTrailBatch {
    std::vector<float> Verts, Colors;
    double Last = 0;
    std::int64_t Segments = 0;
  };
  // No GL calls: these run on the helper thread too.
  void BuildSnow(TSnowBatch& B, const TNearSet& N, const TViewVolume& View, double Brightness) const;
  void BuildTrails(TTrailBatch& B, const TViewVolume& View) const;
  void DrawBatch(const TSnowBatch& B);
  void DrawBatch(const TTrailBatch& B);
  TSnowBatch OwnSnow;
  TTrailBatch OwnTrails;

  // The scene pass's snow and trails, built by the helper thread from the
  // volume of the scene pass while this thread draws the mirror image. A
  // pass takes them only when its own volume, brightness and near set are
  // the ones they were built for; otherwise it builds its own.
  struct TAhead {
    bool Pending = false;  // the helper's job has not been waited for
    bool SnowReady = false, TrailsReady = false;
    std::size_t Set = 0;
    TViewVolume Volume{false};
    TSnowBatch Snow;
    TTrailBatch Trails;
  };
  TAhead Ahead;
  void StartAhead();
  void WaitAhead();
  class THelper;
  std::unique_ptr<THelper> Helper;  // none on a single processor

  // The units' shapes at one brightness as vertex arrays: where each starts
  // and how many vertices it has, and the colour and normal current after
  // it. Kept for the bright pass and the dim one (the mirror image), so a
  // frame builds neither again.
  struct TShapes {
    struct TShape {
      int First = 0, Count = 0;
      float EndColor[3] = {}, EndNormal[3] = {};
    };
    bool Built = false;
    double Brightness = 0;
    std::vector<float> Verts, Normals, Colors;
    TShape Predator, Herbivore, Trunk, Tier[3];
  };
  std::array<TShapes, 2> Shapes;  // dim, bright
  struct TShapeSink;
  const TShapes& ShapesAt(double Brightness);
};
