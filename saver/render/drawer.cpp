// Renderer and camera: GL context set-up, projection and fog, drawing of one
// frame, and the chase camera.
#include "drawer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "creatures.h"
#include "gl_api.h"
#include "platform.h"
#include "seams.h"
#include "trees.h"
#include "view_matrix.h"

namespace {
constexpr double UnitCull = 500000;  // squared ground distance from the eye
constexpr double SnowCull = 200000;  // flakes and trail segments
constexpr double StarRange = 10000;  // nearer flakes are drawn as stars
constexpr double StarArm = 0.00015;  // GL units
constexpr double FlakeReach = 2 * StarArm;  // a star's arms, with room to spare
constexpr std::size_t ScanChunk = 4096;     // flakes scanned as one stretch

void Normal(double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3,
            double z3) {
  std::array<float, 3> n = FaceNormal(x1, y1, z1, x2, y2, z2, x3, y3, z3);
  glNormal3fv(n.data());
}
}  // namespace

std::array<float, 3> FaceNormal(double x1, double y1, double z1, double x2, double y2, double z2,
                                double x3, double y3, double z3) {
  const float ux = static_cast<float>(x2 - x1), uy = static_cast<float>(y2 - y1),
              uz = static_cast<float>(z2 - z1);
  const float vx = static_cast<float>(x3 - x1), vy = static_cast<float>(y3 - y1),
              vz = static_cast<float>(z3 - z1);
  const float nx = uy * vz - uz * vy;
  const float ny = uz * vx - ux * vz;
  const float nz = ux * vy - uy * vx;
  const float l = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (!(l > 0) || !std::isfinite(l)) return {0.0f, 0.0f, 1.0f};
  return {nx / l, ny / l, nz / l};
}

void SetViewProjection(int X, int Y, int Width, int Height) {
  glViewport(X, Y, Width, Height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  MultPerspective(ViewFovY, static_cast<double>(Width) / Height, ViewNear, ViewFar);
  glMatrixMode(GL_MODELVIEW);
}

void ClearSurface() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT); }

void SetupFog() {
  glEnable(GL_FOG);
  const GLfloat color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  glFogfv(GL_FOG_COLOR, color);
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glFogf(GL_FOG_START, 0.1f);
  glFogf(GL_FOG_END, 1.5f);
}

namespace {
// The shapes, told to a sink as the calls of immediate mode: Color,
// Normal (of a face, by three of its corners) and Vertex. Each shape sets
// its colour and normal before its first vertex.

// Sends the calls to OpenGL, inside one begin/end of triangles.
struct TImmediateSink {
  void Begin() { glBegin(GL_TRIANGLES); }
  void End() { glEnd(); }
  void Color(double R, double G, double B) { glColor3d(R, G, B); }
  void Normal(double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3, double z3) {
    ::Normal(x1, y1, z1, x2, y2, z2, x3, y3, z3);
  }
  void Vertex(double X, double Y, double Z) { glVertex3d(X, Y, Z); }
};

template <class S>
void TierShape(S& s, double BaseGreen, double TopGreen) {
  s.Begin();
  s.Normal(0, 0, 1, 1, 0.4, 0, -1, 0.4, 0);
  s.Color(0, TopGreen, 0);
  s.Vertex(0, 0, 1);
  s.Color(0, BaseGreen, 0);
  s.Vertex(1, 0.4, 0);
  s.Vertex(-1, 0.4, 0);

  s.Normal(0, 0, 1, 0, -1, 0, 1, 0.4, 0);
  s.Color(0, TopGreen, 0);
  s.Vertex(0, 0, 1);
  s.Color(0, BaseGreen, 0);
  s.Vertex(0, -1, 0);
  s.Vertex(1, 0.4, 0);

  s.Normal(0, 0, 1, 0, -1, 0, -1, 0.4, 0);
  s.Color(0, TopGreen, 0);
  s.Vertex(0, 0, 1);
  s.Color(0, BaseGreen, 0);
  s.Vertex(0, -1, 0);
  s.Vertex(-1, 0.4, 0);

  s.Normal(1, 0.4, 0, 0, -1, 0, -1, 0.4, 0);
  s.Vertex(1, 0.4, 0);
  s.Vertex(0, -1, 0);
  s.Vertex(-1, 0.4, 0);
  s.End();
}

// An animal's body: red for a predator, yellow for a herbivore; the top
// corner black in the mirror image (Brightness below 1).
template <class S>
void BodyShape(S& s, double Brightness, bool Predator) {
  const bool bright = Brightness >= 1;
  const double g = Predator ? 0 : Brightness;
  s.Begin();
  s.Normal(-1, -1, 0, -1, 1, 0, 2, 0, 0);
  s.Color(Brightness, g, 0);
  s.Vertex(-1, -1, 0);
  s.Vertex(-1, 1, 0);
  s.Vertex(2, 0, 0);

  s.Normal(-1, -1, 0, -1, 1, 0, -1, 0, 1);
  s.Vertex(-1, -1, 0);
  s.Vertex(-1, 1, 0);
  if (!bright) s.Color(0, 0, 0);
  s.Vertex(-1, 0, 2);

  s.Color(Brightness, g, 0);
  s.Normal(-1, -1, 0, -1, 0, 1, 2, 0, 0);
  s.Vertex(-1, 1, 0);
  if (!bright) s.Color(0, 0, 0);
  s.Vertex(-1, 0, 2);
  s.Color(Brightness, g, 0);
  s.Vertex(2, 0, 0);

  s.Normal(-1, -1, 0, 2, 0, 0, -1, 0, 1);
  s.Vertex(-1, -1, 0);
  s.Vertex(2, 0, 0);
  if (!bright) s.Color(0, 0, 0);
  s.Vertex(-1, 0, 2);
  s.End();
}

// A tree's trunk.
template <class S>
void TrunkShape(S& s, double Brightness) {
  const bool bright = Brightness >= 1;
  const double t = Brightness / 3;
  s.Color(t, t, 0);
  s.Begin();
  s.Normal(-1, -1, 0, -1, 1, 0, 1, 0, 0);
  s.Vertex(-1, -1, 0);
  s.Vertex(-1, 1, 0);
  s.Vertex(1, 0, 0);

  s.Color(t, t, 0);
  s.Normal(-1, -1, 0, -1, 1, 0, -1, 0, 10);
  s.Vertex(-1, -1, 0);
  s.Vertex(-1, 1, 0);
  if (!bright) s.Color(0, 0, 0);
  s.Vertex(0, 0, 10);

  s.Color(t, t, 0);
  s.Normal(-1, 1, 0, -1, 0, 10, 1, 0, 0);
  s.Vertex(-1, 1, 0);
  if (!bright) s.Color(0, 0, 0);
  s.Vertex(0, 0, 10);
  s.Color(t, t, 0);
  s.Vertex(1, 0, 0);

  s.Normal(-1, -1, 0, 1, 0, 0, -1, 0, 10);
  s.Vertex(-1, -1, 0);
  s.Vertex(1, 0, 0);
  if (!bright) s.Color(0, 0, 0);
  s.Vertex(0, 0, 10);
  s.End();
}

// The tiers of a fir tree: height, scale across and up, base and top green.
struct TTier {
  double Z, Sxy, Sz, Base, Top;
};
std::array<TTier, 3> Tiers(double Brightness) {
  const bool bright = Brightness >= 1;
  return {{
      {5, 5, 3, bright ? 1 : Brightness / 2, bright ? 1 : Brightness / 4},
      {7.5, 3, 2, bright ? 1 : Brightness / 4, bright ? 1 : Brightness / 8},
      {9, 2, 3, bright ? 1 : Brightness / 8, bright ? 1 : Brightness / 16},
  }};
}
}  // namespace

void DrawTier(double BaseGreen, double TopGreen) {
  TImmediateSink s;
  TierShape(s, BaseGreen, TopGreen);
}

// Records the shapes' vertices into arrays, each vertex with the colour and
// normal current at its call, rounded to single precision as glColor3d and
// glNormal3fv round them; remembers the colour and normal current at the
// end of each shape.
struct TDrawer::TShapeSink {
  TShapes& Out;
  float C[3] = {0, 0, 0}, N[3] = {0, 0, 1};
  void Begin() {}
  void End() {}
  void Color(double R, double G, double B) {
    C[0] = static_cast<float>(R);
    C[1] = static_cast<float>(G);
    C[2] = static_cast<float>(B);
  }
  void Normal(double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3, double z3) {
    const std::array<float, 3> n = FaceNormal(x1, y1, z1, x2, y2, z2, x3, y3, z3);
    std::copy(n.begin(), n.end(), N);
  }
  void Vertex(double X, double Y, double Z) {
    Out.Verts.insert(Out.Verts.end(), {static_cast<float>(X), static_cast<float>(Y), static_cast<float>(Z)});
    Out.Normals.insert(Out.Normals.end(), N, N + 3);
    Out.Colors.insert(Out.Colors.end(), C, C + 3);
  }
  // Closes the shape begun at vertex First.
  TShapes::TShape Close(int First) {
    TShapes::TShape r;
    r.First = First;
    r.Count = static_cast<int>(Out.Verts.size() / 3) - First;
    std::copy(C, C + 3, r.EndColor);
    std::copy(N, N + 3, r.EndNormal);
    return r;
  }
};

const TDrawer::TShapes& TDrawer::ShapesAt(double Brightness) {
  TShapes& Out = Shapes[Brightness >= 1];
  if (Out.Built && Out.Brightness == Brightness) return Out;
  Out.Verts.clear();
  Out.Normals.clear();
  Out.Colors.clear();
  TShapeSink s{Out};
  auto first = [&] { return static_cast<int>(Out.Verts.size() / 3); };
  int f = first();
  BodyShape(s, Brightness, true);
  Out.Predator = s.Close(f);
  f = first();
  BodyShape(s, Brightness, false);
  Out.Herbivore = s.Close(f);
  f = first();
  TrunkShape(s, Brightness);
  Out.Trunk = s.Close(f);
  const std::array<TTier, 3> tiers = Tiers(Brightness);
  for (std::size_t i = 0; i < tiers.size(); ++i) {
    f = first();
    TierShape(s, tiers[i].Base, tiers[i].Top);
    Out.Tier[i] = s.Close(f);
  }
  Out.Brightness = Brightness;
  Out.Built = true;
  return Out;
}

// The four side planes of the current view volume in the coordinates of the
// current model-view matrix, widened outwards by a margin of pixels: a point
// or sphere wholly beyond one of them produces no fragment (points and lines
// as wide as the current sizes included). The near and far planes are not
// tested: what lies behind the eye is beyond a side plane anyway, and the
// far plane lies well past the fog. A matrix that is not finite culls
// nothing.
TDrawer::TViewVolume::TViewVolume(bool Enabled) : On(Enabled) {
  if (!On) return;
  GLdouble mv[16], pr[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, mv);
  glGetDoublev(GL_PROJECTION_MATRIX, pr);
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  GLfloat point = 1, line = 1;
  glGetFloatv(GL_POINT_SIZE, &point);
  glGetFloatv(GL_LINE_WIDTH, &line);
  // Rows of projection x model-view (both column-major).
  double m[4][4];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double v = 0;
      for (int k = 0; k < 4; ++k) v += pr[k * 4 + r] * mv[c * 4 + k];
      m[r][c] = v;
    }
  // Half the widest point or line, and some pixels more, in normalised
  // device coordinates, plus 0.5 % of the view for rounding: these planes
  // are found in double precision from the GL's own single-precision
  // matrices, whose products differ from the GL's by a few parts in ten
  // million, so the margin holds thousands of times over. (A wider margin
  // only sends the GL more it clips away: 5 % sent about 5 % more flakes
  // and trees in the default scene.)
  const double pad = std::max(point, line) + 8;
  const double wx = 1.005 + 2 * pad / std::max(1, vp[2]);
  const double wy = 1.005 + 2 * pad / std::max(1, vp[3]);
  for (int c = 0; c < 4; ++c) {
    P[0][c] = wx * m[3][c] + m[0][c];  // -wx w <= x
    P[1][c] = wx * m[3][c] - m[0][c];  // x <= wx w
    P[2][c] = wy * m[3][c] + m[1][c];
    P[3][c] = wy * m[3][c] - m[1][c];
  }
  for (auto& p : P) {
    Len[&p - P] = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    for (double v : p) On = On && std::isfinite(v);
  }
}

bool TDrawer::TViewVolume::Misses(double X, double Y, double Z, double R) const {
  if (!On) return false;
  for (int i = 0; i < 4; ++i)
    if (P[i][0] * X + P[i][1] * Y + P[i][2] * Z + P[i][3] < -R * Len[i]) return true;
  return false;
}

bool TDrawer::TViewVolume::Bounds(double R, double (&Out)[4][5]) const {
  if (!On) return false;
  for (int i = 0; i < 4; ++i) {
    for (int c = 0; c < 4; ++c) Out[i][c] = P[i][c];
    Out[i][4] = -R * Len[i];
  }
  return true;
}

bool TDrawer::TViewVolume::operator==(const TViewVolume& O) const {
  if (On != O.On) return false;
  if (!On) return true;
  for (int i = 0; i < 4; ++i) {
    if (Len[i] != O.Len[i]) return false;
    for (int c = 0; c < 4; ++c)
      if (P[i][c] != O.P[i][c]) return false;
  }
  return true;
}

// A second thread for the frame's work that makes no GL calls, beside the
// thread that makes them: one job at a time. A job the helper has not begun
// when its result is wanted (the helper not yet scheduled on a busy machine)
// is run by the caller instead: waiting never costs more than the work.
class TDrawer::THelper {
public:
  THelper() : T([this] { Loop(); }) {}
  ~THelper() {
    {
      std::lock_guard<std::mutex> l(M);
      Quit = true;
    }
    Work.notify_one();
    T.join();
  }
  void Start(std::function<void()> J) {
    {
      std::lock_guard<std::mutex> l(M);
      Job = std::move(J);
      Pending = true;
    }
    Work.notify_one();
  }
  // The job done, here or by the helper; what it threw is thrown here.
  void Finish() {
    std::unique_lock<std::mutex> l(M);
    if (Pending && Job) {
      std::function<void()> j = std::move(Job);
      Job = nullptr;
      Pending = false;
      l.unlock();
      j();
      return;
    }
    Done.wait(l, [this] { return !Pending; });
    if (Failure) std::rethrow_exception(std::exchange(Failure, nullptr));
  }

private:
  void Loop() {
    std::unique_lock<std::mutex> l(M);
    for (;;) {
      Work.wait(l, [this] { return Quit || Job; });
      if (Quit) return;
      std::function<void()> j = std::move(Job);
      Job = nullptr;
      l.unlock();
      std::exception_ptr failure;
      try {
        j();
      } catch (...) {
        failure = std::current_exception();
      }
      l.lock();
      Failure = failure;
      Pending = false;
      Done.notify_one();
    }
  }
  std::mutex M;
  std::condition_variable Work, Done;
  std::function<void()> Job;  // started, not yet begun
  bool Pending = false;       // started, not yet done
  bool Quit = false;
  std::exception_ptr Failure;
  std::thread T;  // last: starts once the rest is made
};

bool TDrawer::TViewVolume::MissesSegment(double Ax, double Ay, double Bx, double By) const {
  if (!On) return false;
  for (const auto& p : P)
    if (p[0] * Ax + p[1] * Ay + p[3] < 0 && p[0] * Bx + p[1] * By + p[3] < 0) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Creation and destruction

TDrawer::TDrawer(plat::WindowId AWnd, TEnv* AEnv, plat::GLDisplay& ADisplay, bool AIsPreview,
                 TSettings ASettings)
    : TCamera(*AEnv), Wnd(AWnd), Env(AEnv), IsPreview(AIsPreview), Settings(ASettings), Display(ADisplay) {
  DC = Display.GetDC(Wnd);
  Canvas = std::make_unique<TCanvas>(DC.get());
  Canvas->Brush.Style = TCanvas::bsClear;
  SetupPixelFormat(*DC);
  RC = DC->CreateContext();
  DC->MakeCurrent(RC);

  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_NORMALIZE);
  glEnable(GL_COLOR_MATERIAL);
  SetupFog();
  glClearColor(0, 0, 0, 0);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const plat::Rect r = DC->WindowRect();
  // A window of zero height gives an infinite aspect: a degenerate frame,
  // nothing worse.
  const double aspect = static_cast<double>(r.Right - r.Left) / static_cast<double>(r.Bottom - r.Top);
  MultPerspective(IsPreview ? ViewFovY : 150, aspect, ViewNear, ViewFar);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

TDrawer::~TDrawer() {
  Helper.reset();
  ViewCanvases.clear();
  OverlayCanvas.reset();
  OtherSurfaces.clear();
  Canvas.reset();
  DC->MakeCurrent(0);
  DC->DeleteContext(RC);
  DC.reset();  // ReleaseDC
}

void TDrawer::SetupPixelFormat(plat::GLSurface& ADC) {
  const int format = ADC.ChoosePixelFormat(PixelFormat);
  ADC.SetPixelFormat(format, PixelFormat);
}

// ---------------------------------------------------------------------------
// Scene drawing

void TDrawer::DrawUnits(double Brightness) {
  const TViewVolume view(CullToView);
  const TShapes& shapes = ShapesAt(Brightness);
  // Each shape is a vertex array drawn whole: the vertices, colours and
  // normals the immediate calls would give, one batch per matrix as before.
  bool arrays = false;
  const TShapes::TShape* last = nullptr;
  auto draw = [&](const TShapes::TShape& S) {
    if (!arrays) {
      glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
      glEnableClientState(GL_VERTEX_ARRAY);
      glEnableClientState(GL_NORMAL_ARRAY);
      glEnableClientState(GL_COLOR_ARRAY);
      glVertexPointer(3, GL_FLOAT, 0, shapes.Verts.data());
      glNormalPointer(GL_FLOAT, 0, shapes.Normals.data());
      glColorPointer(3, GL_FLOAT, 0, shapes.Colors.data());
      arrays = true;
    }
    glDrawArrays(GL_TRIANGLES, S.First, S.Count);
    last = &S;
  };
  for (TEnvUnit* u : Env->Units) {
    if (!u) continue;
    if ((u->X - Cam->EyeX) * (u->X - Cam->EyeX) + (u->Y - Cam->EyeY) * (u->Y - Cam->EyeY) > UnitCull) continue;
    // In the unit's own scale, a body lies within 3 of its origin and a
    // tree (trunk and tiers up to 12 high, 5 across) within 13.
    const double reach = std::fabs(GLZ(u->Radius)) * (IsUnitOf<TAnimal>(u) ? 3 : 13);
    if (view.Misses(GLX(u->X), GLY(u->Y), 0, 1.25 * reach)) continue;
    glPushMatrix();
    glTranslated(GLX(u->X), GLY(u->Y), 0);
    glRotatef(static_cast<float>(u->Heading * 180 / M_PI), 0, 0, 1);
    const double s = GLZ(u->Radius);
    glScaled(s, s, s);
    if (IsUnitOf<TAnimal>(u)) {
      ++Counts.Bodies;
      draw(IsUnitOf<TPredator>(u) ? shapes.Predator : shapes.Herbivore);
    } else {
      ++Counts.Trees;
      draw(shapes.Trunk);
      const std::array<TTier, 3> tiers = Tiers(Brightness);
      for (std::size_t i = 0; i < tiers.size(); ++i) {
        glPushMatrix();
        glTranslated(0, 0, tiers[i].Z);
        glScaled(tiers[i].Sxy, tiers[i].Sxy, tiers[i].Sz);
        draw(shapes.Tier[i]);
        glPopMatrix();
      }
    }
    glPopMatrix();
  }
  if (!arrays) return;
  glPopClientAttrib();
  // The current colour and normal after arrays are undefined; leave them
  // where the immediate calls leave them.
  glColor3fv(last->EndColor);
  glNormal3fv(last->EndNormal);
}

void TDrawer::DrawSnow(double Brightness) {
  glDisable(GL_LIGHTING);
  if (SnowPath == TSnowPath::Immediate)
    DrawSnowImmediate(Brightness);
  else
    DrawSnowArrays(Brightness);
  glEnable(GL_LIGHTING);
}

namespace {
// The star's arms: sign triples in drawing order.
constexpr double StarSigns[8][3] = {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, -1}, {-1, 1, 1},
                                    {1, -1, -1},  {1, -1, 1},  {1, 1, -1},  {1, 1, 1}};
}  // namespace

void TDrawer::DrawSnowImmediate(double Brightness) {
  const bool bright = Brightness >= 1;
  const TViewVolume view(CullToView);
  for (const TSnowflake& f : Env->Snow) {
    const double d2 = (f.X - Cam->EyeX) * (f.X - Cam->EyeX) + (f.Y - Cam->EyeY) * (f.Y - Cam->EyeY);
    if (d2 > SnowCull) continue;
    const double cx = GLX(f.X), cy = GLY(f.Y), cz = GLZ(f.Height);
    if (view.Misses(cx, cy, cz, FlakeReach)) continue;
    const double g = bright ? 0.5 : Brightness * 0.5 * (1 - f.Height / 200);
    glColor3d(g, g, g);
    if (d2 > StarRange) {
      ++Counts.SnowPoints;
      glBegin(GL_POINTS);
      glVertex3d(cx, cy, cz);
      glEnd();
    } else {
      ++Counts.SnowStars;
      glBegin(GL_LINES);
      for (const auto& s : StarSigns) {
        glVertex3d(cx, cy, cz);
        glVertex3d(cx + s[0] * StarArm, cy + s[1] * StarArm, cz + s[2] * StarArm);
      }
      glEnd();
    }
  }
}

void TDrawer::ScanSnow() {
  WaitAhead();  // (its job reads the near sets)
  const std::size_t chunks = (Env->Snow.size() + ScanChunk - 1) / ScanChunk;
  for (TNearSet& n : NearSets) {
    n.Parts.resize(chunks);  // (keeping the room of earlier frames)
    for (auto& p : n.Parts) p.clear();
  }
  // Both threads take the next stretch until none is left; each stretch's
  // flakes go to its own list, so snowfall order holds whoever scans it.
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t k; (k = next.fetch_add(1)) < chunks;) ScanPart(k);
  };
  if (!Helper && std::thread::hardware_concurrency() > 1) Helper = std::make_unique<THelper>();
  if (!Helper || chunks < 2) {
    work();
    return;
  }
  Helper->Start(work);
  work();
  Helper->Finish();
}

void TDrawer::ScanPart(std::size_t K) {
  // Kept when a pass may draw it: within range (the exact test, whose
  // distance is kept) and inside one of the set's view volumes, tested here
  // on GL coordinates found by a multiplication in place of GLX's division
  // and with twice the flake's reach, a margin far above the rounding that
  // differs. BuildSnow decides with the exact test. The sets are filled one
  // after the other (each keeps snowfall order); the stretch stays in the
  // cache between them.
  const double scale = 2 / Env->Size, scaleZ = 1 / Env->Size;
  const std::size_t first = K * ScanChunk, end = std::min(Env->Snow.size(), first + ScanChunk);
  const TSnowflake* const snow = Env->Snow.data();
  for (TNearSet& n : NearSets) {
    const double ex = n.EyeX, ey = n.EyeY;
    std::vector<TNearFlake>& out = n.Parts[K];
    // The range test first, for the whole stretch and without a branch:
    // about a third of the flakes fail it in no order, which a branch per
    // flake mispredicts. The flakes within range (a NaN distance counts as
    // within) and their distances, in snowfall order.
    std::uint32_t inRange[ScanChunk];
    double inRangeD2[ScanChunk];
    std::size_t m = 0;
    for (std::size_t i = first; i < end; ++i) {
      const TSnowflake& f = snow[i];
      const double d2 = (f.X - ex) * (f.X - ex) + (f.Y - ey) * (f.Y - ey);
      inRange[m] = static_cast<std::uint32_t>(i);
      inRangeD2[m] = d2;
      m += !(d2 > SnowCull);
    }
    // Then the view volumes. A view's scene and mirror image, both culling
    // (every view's set): the same tests in the same order, on planes and
    // bounds held in locals instead of read through the volumes.
    double b[2][4][5];
    if (n.Volumes.size() == 2 && n.Volumes[0].Bounds(2 * FlakeReach, b[0]) &&
        n.Volumes[1].Bounds(2 * FlakeReach, b[1])) {
      auto inside = [](const double(&B)[4][5], double X, double Y, double Z) {
        for (int p = 0; p < 4; ++p)
          if (B[p][0] * X + B[p][1] * Y + B[p][2] * Z + B[p][3] < B[p][4]) return false;
        return true;
      };
      for (std::size_t j = 0; j < m; ++j) {
        const TSnowflake& f = snow[inRange[j]];
        const double cx = f.X * scale - 1, cy = f.Y * scale - 1, cz = f.Height * scaleZ;
        if (inside(b[0], cx, cy, cz) || inside(b[1], cx, cy, cz)) out.push_back({f.X, f.Y, f.Height, inRangeD2[j]});
      }
      continue;
    }
    for (std::size_t j = 0; j < m; ++j) {
      const TSnowflake& f = snow[inRange[j]];
      const double cx = f.X * scale - 1, cy = f.Y * scale - 1, cz = f.Height * scaleZ;
      for (const TViewVolume& v : n.Volumes)
        if (!v.Misses(cx, cy, cz, 2 * FlakeReach)) {
          out.push_back({f.X, f.Y, f.Height, inRangeD2[j]});
          break;
        }
    }
  }
}

const TDrawer::TNearSet& TDrawer::NearFlakesOf(const TCamera& C) {
  if (KeepNearFlakes && NearSet < NearSets.size()) return NearSets[NearSet];
  // A pass on its own: the flakes of its own view volume.
  WaitAhead();  // (its job reads the near sets)
  NearSets.resize(1);
  NearSets[0].EyeX = C.EyeX;
  NearSets[0].EyeY = C.EyeY;
  NearSets[0].Volumes.assign(1, TViewVolume(CullToView));
  ScanSnow();
  return NearSets[0];
}

void TDrawer::PrepareNearSet(std::size_t K) {
  if (NearSets.size() <= K) NearSets.resize(K + 1);
  TNearSet& n = NearSets[K];
  n.EyeX = Cam->EyeX;
  n.EyeY = Cam->EyeY;
  n.Volumes.clear();
  n.Volumes.emplace_back(CullToView);
  glPushMatrix();
  ApplyMirror();
  n.Volumes.emplace_back(CullToView);
  glPopMatrix();
}

// Same pixels as the immediate path, with far fewer calls. Every vertex and
// colour is rounded to single precision exactly as glVertex3d and glColor3d
// round them. Draw order only matters between fragments of equal depth, so
// the flakes are split by ground distance from the eye: the far points go in
// one call in flake order; the near ones (every star, and the points in a
// guard band just beyond the star range) go as runs of points and of lines in
// flake order. Star arms reach past 100 units by less than StarArm * Size;
// the guard band adds 2 units more, so on any one pixel a far fragment lies
// at least about 2 units deeper than a near one, far more than the depth
// buffer resolves: the two groups never tie, and the picture is the one of
// the immediate path.
void TDrawer::DrawSnowArrays(double Brightness) {
  const TViewVolume view(CullToView);
  if (Ahead.SnowReady && Brightness >= 1 && KeepNearFlakes && Ahead.Set == NearSet && Ahead.Volume == view) {
    WaitAhead();
    Ahead.SnowReady = false;
    DrawBatch(Ahead.Snow);
    return;
  }
  BuildSnow(OwnSnow, NearFlakesOf(*Cam), view, Brightness);
  DrawBatch(OwnSnow);
}

void TDrawer::BuildSnow(TSnowBatch& B, const TNearSet& N, const TViewVolume& View, double Brightness) const {
  const double guard = std::sqrt(StarRange) + 2 + StarArm * Env->Size;
  const double NearRange = guard * guard;
  const bool bright = Brightness >= 1;
  B.Verts.clear();
  B.Colors.clear();
  B.FarVerts.clear();
  B.FarColors.clear();
  B.Runs.clear();
  B.Last = -1;
  B.Points = B.Stars = 0;
  auto put = [](std::vector<float>& V, std::vector<float>& C, double x, double y, double z, float g) {
    V.push_back(static_cast<float>(x));
    V.push_back(static_cast<float>(y));
    V.push_back(static_cast<float>(z));
    C.push_back(g);
    C.push_back(g);
    C.push_back(g);
  };
  for (const auto& part : N.Parts)
    for (const TNearFlake& f : part) {
      const double d2 = f.D2;
      const double cx = GLX(f.X), cy = GLY(f.Y), cz = GLZ(f.Height);
      if (View.Misses(cx, cy, cz, FlakeReach)) continue;
      const double g = bright ? 0.5 : Brightness * 0.5 * (1 - f.Height / 200);
      B.Last = g;
      const float gf = static_cast<float>(g);
      if (d2 > NearRange) {
        ++B.Points;
        put(B.FarVerts, B.FarColors, cx, cy, cz, gf);
        continue;
      }
      const unsigned mode = d2 > StarRange ? GL_POINTS : GL_LINES;
      const int first = static_cast<int>(B.Verts.size() / 3);
      if (mode == GL_POINTS) {
        ++B.Points;
        put(B.Verts, B.Colors, cx, cy, cz, gf);
      } else {
        ++B.Stars;
        for (const auto& s : StarSigns) {
          put(B.Verts, B.Colors, cx, cy, cz, gf);
          put(B.Verts, B.Colors, cx + s[0] * StarArm, cy + s[1] * StarArm, cz + s[2] * StarArm, gf);
        }
      }
      const int count = static_cast<int>(B.Verts.size() / 3) - first;
      if (!B.Runs.empty() && B.Runs.back().Mode == mode)
        B.Runs.back().Count += count;
      else
        B.Runs.push_back({mode, first, count});
    }
}

void TDrawer::DrawBatch(const TSnowBatch& B) {
  Counts.SnowPoints += B.Points;
  Counts.SnowStars += B.Stars;
  if (B.Last < 0) return;  // nothing within range
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  if (!B.FarVerts.empty()) {
    glVertexPointer(3, GL_FLOAT, 0, B.FarVerts.data());
    glColorPointer(3, GL_FLOAT, 0, B.FarColors.data());
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(B.FarVerts.size() / 3));
  }
  if (!B.Runs.empty()) {
    glVertexPointer(3, GL_FLOAT, 0, B.Verts.data());
    glColorPointer(3, GL_FLOAT, 0, B.Colors.data());
    for (const TRun& r : B.Runs) glDrawArrays(r.Mode, r.First, r.Count);
  }
  glPopClientAttrib();
  // The current colour after a colour array is undefined; leave it where
  // the immediate path leaves it.
  glColor3d(B.Last, B.Last, B.Last);
}

void TDrawer::DrawTrails() {
  glDisable(GL_LIGHTING);
  const TViewVolume view(CullToView);
  WaitAhead();
  if (Ahead.TrailsReady && Ahead.Volume == view) {
    Ahead.TrailsReady = false;
    DrawBatch(Ahead.Trails);
  } else {
    BuildTrails(OwnTrails, view);
    DrawBatch(OwnTrails);
  }
  glEnable(GL_LIGHTING);
}

// One vertex array of lines: each end's position and grey rounded to single
// precision as glVertex2d and glColor3d round them (z 0, alpha 1).
void TDrawer::BuildTrails(TTrailBatch& B, const TViewVolume& View) const {
  B.Verts.clear();
  B.Colors.clear();
  B.Last = 0;
  B.Segments = 0;
  const int pos = Env->TrailPos;
  auto visit = [&](int i, double g) {
    const TTrail& t = Env->Trails[i];
    if ((t.X1 - Cam->EyeX) * (t.X1 - Cam->EyeX) + (t.Y1 - Cam->EyeY) * (t.Y1 - Cam->EyeY) > SnowCull) return;
    const double x1 = GLX(t.X1), y1 = GLY(t.Y1), x2 = GLX(t.X2), y2 = GLY(t.Y2);
    if (View.MissesSegment(x1, y1, x2, y2)) return;
    ++B.Segments;
    B.Last = g;
    const float gf = static_cast<float>(g);
    B.Verts.insert(B.Verts.end(), {static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                                   static_cast<float>(y2)});
    B.Colors.insert(B.Colors.end(), {gf, gf, gf, gf, gf, gf});
  };
  for (int i = 0; i < pos && i < TEnv::TrailCount; ++i) visit(i, 0.2 - (pos - i) * 0.00002);
  for (int i = std::max(pos, 0); i < TEnv::TrailCount; ++i) visit(i, (i - pos) * 0.00002);
}

void TDrawer::DrawBatch(const TTrailBatch& B) {
  Counts.TrailSegments += B.Segments;
  if (B.Verts.empty()) return;  // (the oldest grey may round to just below 0)
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, B.Verts.data());
  glColorPointer(3, GL_FLOAT, 0, B.Colors.data());
  glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(B.Verts.size() / 2));
  glPopClientAttrib();
  glColor3d(B.Last, B.Last, B.Last);  // where glColor3d per segment left it
}

// The scene pass of the current near set draws from its first volume (the
// one PrepareNearSet took right after the eye transformation): its snow and
// trails are built by the helper meanwhile.
void TDrawer::StartAhead() {
  WaitAhead();
  Ahead.SnowReady = Ahead.TrailsReady = false;
  if (!Helper || NearSet >= NearSets.size() || NearSets[NearSet].Volumes.empty()) return;
  Ahead.Set = NearSet;
  Ahead.Volume = NearSets[NearSet].Volumes[0];
  const bool trails = Settings.ShowTrail;
  Ahead.Pending = true;
  Helper->Start([this, trails] {
    BuildSnow(Ahead.Snow, NearSets[Ahead.Set], Ahead.Volume, 1);
    if (trails) BuildTrails(Ahead.Trails, Ahead.Volume);
  });
  Ahead.SnowReady = true;
  Ahead.TrailsReady = trails;
}

void TDrawer::WaitAhead() {
  if (!Ahead.Pending) return;
  Ahead.Pending = false;
  try {
    Helper->Finish();
  } catch (...) {
    Ahead.SnowReady = Ahead.TrailsReady = false;
    throw;
  }
}

void TDrawer::ApplyEye() {
  MultLookAt(GLX(Cam->EyeX), GLY(Cam->EyeY), GLZ(Cam->EyeZ), GLX(Cam->LookX), GLY(Cam->LookY), GLZ(Cam->LookZ),
             GLX(Cam->UpX), GLY(Cam->UpY), GLZ(Cam->EyeZ + 50000));
}

void TDrawer::ApplyMirror() {
  glScaled(1, 1, -1);
  glTranslated(0, 0, GLZ(1));
}

void TDrawer::DrawScene() {
  glPushMatrix();
  ApplyEye();

  // Both passes see the flakes from the same eye: one scan of the snowfall
  // serves both (and every view, when RenderViews has scanned for them).
  const bool outer = KeepNearFlakes;
  if (!outer) {
    if (SnowPath == TSnowPath::VertexArrays) {
      NearSets.resize(1);  // (keeping the room of earlier frames)
      PrepareNearSet(0);
      NearSet = 0;
      ScanSnow();
    } else {
      NearSets.clear();
    }
  }
  KeepNearFlakes = true;
  if (SnowPath == TSnowPath::VertexArrays) StartAhead();
  glPushMatrix();
  ApplyMirror();
  DrawSnow(0.5);
  DrawUnits(0.3);
  glPopMatrix();

  if (Settings.ShowTrail) DrawTrails();
  DrawSnow(1);
  KeepNearFlakes = outer;
  WaitAhead();
  Ahead.SnowReady = Ahead.TrailsReady = false;  // this frame's only
  DrawUnits(1);
  glPopMatrix();
}

void TDrawer::Render() {
  ClearSurface();
  // On the first frame the clear goes to the rasteriser at once: a software
  // rasteriser fills the new buffers (their first touch is dear) on the
  // other cores while the driver builds its first pipelines for the scene.
  // Later frames keep the clear and the scene in one batch: the rasteriser
  // then clears each tile just before drawing into it, while it is still
  // in the cache, instead of filling all of memory and reading it back
  // (about 5 % of the frame on two cores). The same operations in the same
  // order either way, so the same pixels.
  if (!Presented) glFlush();
  DrawScene();
  // On the first frame the scene goes to the rasteriser now, so that a
  // software rasteriser draws it while the driver builds the pixel path's
  // shaders for the text below.
  if (!Presented) glFlush();

  // The clock goes into the frame before it is presented: no flicker, and it
  // shows in screenshots.
  const plat::Rect client = Canvas->ClipRect();
  if (Settings.ShowTime) DrawClock(*Canvas, 0, 0, client.Height());
  if (!OverlayLine.empty()) DrawOverlayLine(DC.get(), 0, 0, client.Width(), client.Height());
  DC->SwapBuffers();
  DC->Invalidate();
  Presented = true;
}

plat::GLSurface* TDrawer::SurfaceFor(plat::WindowId Surface) {
  if (!Surface || Surface == Wnd) return DC.get();
  for (auto& s : OtherSurfaces)
    if (s.first == Surface) return s.second.get();
  OtherSurfaces.emplace_back(Surface, Display.GetDC(Surface));
  plat::GLSurface* dc = OtherSurfaces.back().second.get();
  if (dc) SetupPixelFormat(*dc);
  return dc;
}

void TDrawer::RenderViews(const std::vector<TView>& Views) {
  // Surfaces in the order of their first view.
  std::vector<plat::WindowId> surfaces;
  for (const TView& v : Views) {
    const plat::WindowId s = v.Surface == Wnd ? 0 : v.Surface;
    if (std::find(surfaces.begin(), surfaces.end(), s) == surfaces.end()) surfaces.push_back(s);
  }
  if (ViewCanvases.size() + 1 < Views.size()) ViewCanvases.resize(Views.size() - 1);
  // The flakes every view can show in one scan of the snowfall: each view's
  // state set as for drawing it, its volumes taken, the state put back.
  if (SnowPath == TSnowPath::VertexArrays) {
    glPushAttrib(GL_VIEWPORT_BIT | GL_POINT_BIT | GL_LINE_BIT | GL_TRANSFORM_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    NearSets.resize(Views.size());
    for (std::size_t i = 0; i < Views.size(); ++i) {
      const TView& v = Views[i];
      if (v.Width <= 0 || v.Height <= 0) {
        NearSets[i].Volumes.clear();  // drawn nowhere: no flakes
        continue;
      }
      BeginView(v);
      glPushMatrix();
      ApplyEye();
      PrepareNearSet(i);
      glPopMatrix();
      EndView(v);
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();  // the matrix mode too
    ScanSnow();
    KeepNearFlakes = true;
  }
  bool switched = false;
  for (plat::WindowId s : surfaces) {
    plat::GLSurface* dc = SurfaceFor(s);
    if (!dc) continue;
    if (s) {
      dc->MakeCurrent(RC);
      switched = true;
    }
    const plat::Rect client = dc->ClientRect();
    const int cw = client.Width(), ch = client.Height();
    // The whole window once: gaps between views stay black.
    glViewport(0, 0, cw, ch);
    ClearSurface();
    if (!Presented) glFlush();  // the first frame's clear rasterised while the views are sent (Render)
    glEnable(GL_SCISSOR_TEST);
    for (std::size_t i = 0; i < Views.size(); ++i)
      if ((Views[i].Surface == Wnd ? 0 : Views[i].Surface) == s) {
        NearSet = i;
        DrawView(Views[i]);
      }
    glDisable(GL_SCISSOR_TEST);
    if (!Presented) glFlush();  // the first frame's views drawn while the text is prepared (Render)
    // Text last, over every view of this surface.
    for (std::size_t i = 0; i < Views.size(); ++i) {
      const TView& v = Views[i];
      if ((v.Surface == Wnd ? 0 : v.Surface) != s) continue;
      const int top = ch - (v.Y + v.Height);
      if (Settings.ShowTime) {
        std::unique_ptr<TCanvas>& c = i == 0 ? Canvas : ViewCanvases[i - 1];
        if (!c) {
          c = std::make_unique<TCanvas>(dc);
          c->Brush.Style = TCanvas::bsClear;
        }
        c->Handle = dc;
        DrawClock(*c, v.X, top, v.Height);
      }
      if (v.Primary && !OverlayLine.empty()) DrawOverlayLine(dc, v.X, top, v.Width, v.Height);
    }
    dc->SwapBuffers();
    dc->Invalidate();
  }
  KeepNearFlakes = false;
  Presented = true;
  Canvas->Handle = DC.get();
  if (OverlayCanvas) OverlayCanvas->Handle = DC.get();
  for (auto& c : ViewCanvases)
    if (c) c->Handle = DC.get();
  if (switched) DC->MakeCurrent(RC);
  // Surfaces no view uses any more (a monitor went away) are given back.
  OtherSurfaces.erase(std::remove_if(OtherSurfaces.begin(), OtherSurfaces.end(),
                                     [&](const auto& S) {
                                       return std::find(surfaces.begin(), surfaces.end(), S.first) ==
                                              surfaces.end();
                                     }),
                      OtherSurfaces.end());
}

void TDrawer::DrawView(const TView& V) {
  if (V.Width <= 0 || V.Height <= 0) return;
  glScissor(V.X, V.Y, V.Width, V.Height);
  BeginView(V);
  DrawScene();
  EndView(V);
}

void TDrawer::BeginView(const TView& V) {
  SetViewProjection(V.X, V.Y, V.Width, V.Height);
  const int lineWidth = V.LineWidth();
  if (lineWidth > 1) {
    glPointSize(static_cast<GLfloat>(lineWidth));
    glLineWidth(static_cast<GLfloat>(lineWidth));
  }
  Cam = V.Camera ? V.Camera : this;
}

void TDrawer::EndView(const TView& V) {
  Cam = this;
  if (V.LineWidth() > 1) {
    glPointSize(1);
    glLineWidth(1);
  }
}

void TDrawer::DrawClock(TCanvas& C, int Left, int Top, int Height) {
  C.Font.R = 255;
  C.Font.G = 255;
  C.Font.B = 0;
  C.Font.Name = "Verdana";
  C.Font.Size = std::max(8, Height / 30);
  if (C.TextOut(Left + C.Font.Size, Top + C.Font.Size, plat::FormatLongTime())) ++Counts.Texts;
}

void TDrawer::DrawOverlayLine(plat::GLSurface* Surface, int Left, int Top, int Width, int Height) {
  if (!OverlayCanvas) {
    OverlayCanvas = std::make_unique<TCanvas>(DC.get());
    OverlayCanvas->Brush.Style = TCanvas::bsClear;
    OverlayCanvas->Font.R = 255;
    OverlayCanvas->Font.G = 255;
    OverlayCanvas->Font.B = 0;
  }
  OverlayCanvas->Handle = Surface;
  // The clock's left edge, one and a half of its lines below its top (a
  // line of 1.33 px per point at 96 dpi, with leading); the clock's size, or
  // smaller where the statistics (about 44 points wide per point of size)
  // would not fit across a narrow view.
  const int clock = std::max(8, Height / 30);
  OverlayCanvas->Font.Size = std::max(8, std::min(clock, Width / 44));
  const int y = Settings.ShowTime ? clock * 3 : clock;
  if (OverlayCanvas->TextOut(Left + clock, Top + y, OverlayLine)) ++Counts.Texts;
}

// ---------------------------------------------------------------------------
// Clock canvas

plat::Rect TCanvas::ClipRect() const { return Handle ? Handle->ClientRect() : plat::Rect(); }

bool TCanvas::TextOut(int X, int Y, const std::string& Utf8) {
  if (!Handle) return false;
  const std::string key = Font.Name + '\n' + std::to_string(Font.Size) + '\n' + Utf8;
  if (key != CachedKey) {
    CachedKey = key;
    CachedOk = Handle->RasterizeText(Font.Name, Font.Size, Utf8, Cached);
    RgbaOf.reset();
  }
  if (!CachedOk) return false;
  const int w = Cached.Width, h = Cached.Height;
  if (w <= 0 || h <= 0) return true;

  // Coverage to RGBA, rows bottom-up as GL wants them. A solid brush fills
  // the text cell. Made again only when the text or a colour changes.
  const bool clear = Brush.Style == bsClear;
  const std::array<std::uint8_t, 7> colours{Font.R, Font.G, Font.B, static_cast<std::uint8_t>(clear), Brush.R,
                                            Brush.G, Brush.B};
  if (RgbaOf != colours) {
    RgbaOf = colours;
    int left = 0, top = 0, right = w, bottom = h;  // half-open, top-down
    if (clear) {
      left = w;
      top = h;
      right = bottom = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (Cached.Alpha[static_cast<std::size_t>(y) * w + x]) {
            left = std::min(left, x);
            right = std::max(right, x + 1);
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
          }
      if (right <= left) left = top = right = bottom = 0;  // nothing covered
    }
    RgbaLeft = left;
    RgbaTop = top;
    RgbaWidth = right - left;
    RgbaHeight = bottom - top;
    Rgba.resize(static_cast<std::size_t>(RgbaWidth) * RgbaHeight * 4);
    for (int y = 0; y < RgbaHeight; ++y) {
      const std::uint8_t* src = Cached.Alpha.data() + static_cast<std::size_t>(bottom - 1 - y) * w + left;
      std::uint8_t* dst = Rgba.data() + static_cast<std::size_t>(y) * RgbaWidth * 4;
      for (int x = 0; x < RgbaWidth; ++x, dst += 4) {
        const unsigned a = src[x];
        if (clear) {
          dst[0] = Font.R;
          dst[1] = Font.G;
          dst[2] = Font.B;
          dst[3] = static_cast<std::uint8_t>(a);
        } else {
          dst[0] = static_cast<std::uint8_t>((Font.R * a + Brush.R * (255 - a) + 127) / 255);
          dst[1] = static_cast<std::uint8_t>((Font.G * a + Brush.G * (255 - a) + 127) / 255);
          dst[2] = static_cast<std::uint8_t>((Font.B * a + Brush.B * (255 - a) + 127) / 255);
          dst[3] = 255;
        }
      }
    }
  }
  if (RgbaWidth <= 0 || RgbaHeight <= 0) return true;  // no pixel to change

  const plat::Rect client = ClipRect();
  const int cw = client.Width(), ch = client.Height();
  if (cw <= 0 || ch <= 0) return true;

  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_VIEWPORT_BIT |
               GL_TRANSFORM_BIT | GL_PIXEL_MODE_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPixelZoom(1, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  glViewport(0, 0, cw, ch);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, cw, 0, ch, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // A valid raster position inside the window, then a move to the kept
  // pixels' bottom-left corner (which may lie outside: the image is
  // clipped).
  glRasterPos2i(0, 0);
  glBitmap(0, 0, 0, 0, static_cast<GLfloat>(X + RgbaLeft), static_cast<GLfloat>(ch - Y - (RgbaTop + RgbaHeight)),
           nullptr);
  glDrawPixels(RgbaWidth, RgbaHeight, GL_RGBA, GL_UNSIGNED_BYTE, Rgba.data());
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopClientAttrib();
  glPopAttrib();  // restores the matrix mode too
  return true;
}
