// The view layout: monitors and the drawing window's screen rectangle to
// viewports in the window's GL coordinates (origin bottom-left).
#include "layout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

plat::MonitorInfo Mon(int L, int T, int W, int H, bool Primary = false, double Scale = 1, plat::WindowId Surface = 0) {
  plat::MonitorInfo m;
  m.Bounds = {L, T, L + W, T + H};
  m.Primary = Primary;
  m.Scale = Scale;
  m.Surface = Surface;
  return m;
}

plat::Rect Win(int L, int T, int W, int H) { return {L, T, L + W, T + H}; }

std::string Show(const std::vector<TView>& V) {
  std::string s;
  for (const TView& v : V)
    s += "(" + std::to_string(v.X) + "," + std::to_string(v.Y) + " " + std::to_string(v.Width) + "x" +
         std::to_string(v.Height) + (v.Primary ? " P" : "") + ")";
  return s;
}

TEST(LayoutViews, OneViewPerMonitorInGlCoordinates) {
  struct Case {
    const char* Name;
    std::vector<plat::MonitorInfo> Monitors;
    plat::Rect Window;
    std::string Want;
  } cases[] = {
      {"no list: the client area", {}, Win(0, 0, 1280, 720), "(0,0 1280x720 P)"},
      {"one monitor", {Mon(0, 0, 1920, 1080, true)}, Win(0, 0, 1920, 1080), "(0,0 1920x1080 P)"},
      {"side by side, primary right",
       {Mon(0, 0, 1920, 1080), Mon(1920, 0, 1920, 1080, true)},
       Win(0, 0, 3840, 1080),
       "(1920,0 1920x1080 P)(0,0 1920x1080)"},
      // Screen Y grows down, GL Y up: the top monitor is the upper viewport.
      {"stacked",
       {Mon(0, 0, 1920, 1080, true), Mon(0, 1080, 1920, 1080)},
       Win(0, 0, 1920, 2160),
       "(0,1080 1920x1080 P)(0,0 1920x1080)"},
      {"negative origins (a monitor left of and above the primary)",
       {Mon(0, 0, 1920, 1080, true), Mon(-1280, -300, 1280, 1024)},
       Win(-1280, -300, 3200, 1380),
       "(1280,0 1920x1080 P)(0,356 1280x1024)"},
      // Portrait beside landscape, tops aligned: the gap under the portrait
      // one is no view (it stays black).
      {"1080x1920 portrait beside 2560x1440",
       {Mon(0, 0, 1080, 1920), Mon(1080, 0, 2560, 1440, true)},
       Win(0, 0, 3640, 1920),
       "(1080,480 2560x1440 P)(0,0 1080x1920)"},
      {"partly outside the window: clipped",
       {Mon(0, 0, 1920, 1080, true), Mon(1800, -100, 400, 400)},
       Win(0, 0, 2000, 1080),
       "(0,0 1920x1080 P)(1800,780 200x300)"},
      {"wholly outside the window: dropped",
       {Mon(0, 0, 1920, 1080, true), Mon(5000, 0, 800, 600)},
       Win(0, 0, 1920, 1080),
       "(0,0 1920x1080 P)"},
      {"none inside: the client area", {Mon(5000, 0, 800, 600, true)}, Win(0, 0, 640, 480), "(0,0 640x480 P)"},
      {"no primary marked: the first listed", {Mon(0, 0, 800, 600), Mon(800, 0, 800, 600)}, Win(0, 0, 1600, 600),
       "(0,0 800x600 P)(800,0 800x600)"},
      {"an empty monitor is skipped", {Mon(0, 0, 0, 0, true), Mon(0, 0, 800, 600)}, Win(0, 0, 800, 600),
       "(0,0 800x600 P)"},
      // A window of its own per monitor: the whole surface, wherever it is.
      {"monitors with surfaces of their own",
       {Mon(0, 0, 1920, 1080, false, 1, 11), Mon(1920, 0, 2560, 1440, true, 2, 12)},
       Win(0, 0, 0, 0),
       "(0,0 2560x1440 P)(0,0 1920x1080)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(LayoutViews(c.Monitors, c.Window)), c.Want) << c.Name;
}

TEST(LayoutViews, CarriesSurfaceScaleAndBounds) {
  const auto v = LayoutViews({Mon(0, 0, 1920, 1080, false, 1, 11), Mon(1920, 0, 3840, 2160, true, 2, 12)}, {});
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].Surface, 12u);
  EXPECT_EQ(v[0].Scale, 2);
  EXPECT_EQ(v[0].Monitor.Left, 1920);
  EXPECT_EQ(v[1].Surface, 11u);
  EXPECT_EQ(v[1].Scale, 1);
  // A nonsensical scale counts as 1.
  EXPECT_EQ(LayoutViews({Mon(0, 0, 10, 10, true, 0)}, Win(0, 0, 10, 10))[0].Scale, 1);
}

}  // namespace
