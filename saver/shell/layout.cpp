/*
 * Lays out one view per monitor: the primary goes first, then the rest in list order, skipping
 * empty bounds. A monitor sharing the window's surface is clipped to the window. It gets bottom-up
 * window coordinates.
 */
#include "layout.h"

#include <algorithm>

std::vector<TView> LayoutViews(const std::vector<plat::MonitorInfo>& Monitors, const plat::Rect& Window) {
  std::vector<TView> views;
  auto primaryAt = std::find_if(Monitors.begin(), Monitors.end(), [](const plat::MonitorInfo& M) { return M.Primary; });
  std::vector<const plat::MonitorInfo*> order;
  if (primaryAt != Monitors.end()) order.push_back(&*primaryAt);
  for (auto it = Monitors.begin(); it != Monitors.end(); ++it)
    if (it != primaryAt) order.push_back(&*it);

  for (const plat::MonitorInfo* m : order) {
    const plat::Rect& b = m->Bounds;
    if (b.Width() <= 0 || b.Height() <= 0) continue;
    TView v;
    v.Surface = m->Surface;
    v.Scale = m->Scale > 0 ? m->Scale : 1;
    v.Monitor = b;
    v.Name = m->Name;
    if (m->Surface) {
      v.Width = b.Width();
      v.Height = b.Height();
    } else {
      // Window pixels, top-down, clipped to the client area.
      const int left = std::max(b.Left, Window.Left) - Window.Left;
      const int top = std::max(b.Top, Window.Top) - Window.Top;
      const int right = std::min(b.Right, Window.Right) - Window.Left;
      const int bottom = std::min(b.Bottom, Window.Bottom) - Window.Top;
      if (right <= left || bottom <= top) continue;
      v.X = left;
      // Y counts from the window's bottom. In a 1080-high window at top 0, a monitor spanning
      // 0–540 gets Y = 1080 − 540 = 540.
      v.Y = Window.Height() - bottom;
      v.Width = right - left;
      v.Height = bottom - top;
    }
    views.push_back(v);
  }
  if (views.empty()) {
    TView v;
    v.Width = std::max(0, Window.Width());
    v.Height = std::max(0, Window.Height());
    v.Monitor = Window;
    views.push_back(v);
  }
  // This view is marked primary even when no monitor was, or when it is the fallback.
  views.front().Primary = true;
  return views;
}
