// Reports what the Win32 back end makes of the desktop, for wine_e2e.sh:
// one line per monitor ("monitor=X,Y,W,H primary=0|1 scale=S", in the order
// Application::Monitors() gives), then the window a screen saver form covers
// once shown ("window=X,Y,W,H") and the size its Resize reported
// ("size=W,H"). Carries the saver's manifest, so it is DPI aware as the
// saver is.
#include "window.h"

#include <windows.h>

#include <cstdio>

namespace {

struct Events : plat::FormEvents {
  plat::Form* Self = nullptr;
  int Width = -1, Height = -1;
  void Resize(int W, int H) override { Width = W, Height = H; }
  void Timer(int) override { Self->Close(); }
};

}  // namespace

int main() {
  std::string error;
  auto app = plat::CreateApplication(error);
  if (!app) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  for (const plat::MonitorInfo& m : app->Monitors())
    std::printf("monitor=%d,%d,%d,%d primary=%d scale=%g\n", m.Bounds.Left, m.Bounds.Top, m.Bounds.Width(),
                m.Bounds.Height(), m.Primary ? 1 : 0, m.Scale);
  plat::FormStyle s;
  s.Borderless = s.StayOnTop = s.Maximized = s.Black = s.HideCursor = true;
  Events e;
  auto form = app->CreateForm(s, e);
  e.Self = form.get();
  form->SetTimer(1, 1);
  app->Run();
  RECT r{};
  GetWindowRect(reinterpret_cast<HWND>(form->Handle()), &r);
  std::printf("window=%ld,%ld,%ld,%ld\nsize=%d,%d\n", r.left, r.top, r.right - r.left, r.bottom - r.top, e.Width,
              e.Height);
  return 0;
}
