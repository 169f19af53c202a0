#include "layout.h"

#include <algorithm>

std::vector<TViewSlot> LayoutViews(const std::vector<plat::MonitorInfo>& Monitors, const plat::Rect& Window) {
  std::vector<TViewSlot> views;
  auto primaryAt = std::find_if(Monitors.begin(), Monitors.end(), [](const plat::MonitorInfo& M) { return M.Primary; });
  std::vector<const plat::MonitorInfo*> order;
  if (primaryAt != Monitors.end()) order.push_back(&*primaryAt);
  for (auto it = Monitors.begin(); it != Monitors.end(); ++it)
    if (it != primaryAt) order.push_back(&*it);

  for (const plat::MonitorInfo* m : order) {
    const plat::Rect& b = m->Bounds;
    if (b.Width() <= 0 || b.Height() <= 0) continue;
    TViewSlot v;
    v.Surface = m->Surface;
    v.Scale = m->Scale > 0 ? m->Scale : 1;
    v.Monitor = b;
    v.Name = m->Name;
    if (m->Surface) {
      v.Viewport = {0, 0, b.Width(), b.Height()};
    } else {
      // Window pixels, top-down, clipped to the client area.
      const int left = std::max(b.Left, Window.Left) - Window.Left;
      const int top = std::max(b.Top, Window.Top) - Window.Top;
      const int right = std::min(b.Right, Window.Right) - Window.Left;
      const int bottom = std::min(b.Bottom, Window.Bottom) - Window.Top;
      if (right <= left || bottom <= top) continue;
      v.Viewport = {left, Window.Height() - bottom, right - left, bottom - top};
    }
    views.push_back(v);
  }
  if (views.empty()) {
    TViewSlot v;
    v.Viewport = {0, 0, std::max(0, Window.Width()), std::max(0, Window.Height())};
    v.Monitor = Window;
    views.push_back(v);
  }
  views.front().Primary = true;
  return views;
}
