// The screen saver's program entry: picks the mode from the command line,
// gives the application its title and runs the one form the mode needs.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cmdline.h"
#include "display.h"
#include "drawer_link.h"
#include "fconfig.h"
#include "frm_main.h"
#include "window.h"
#include "world_start.h"
#ifdef _WIN32
#include "win32_extra.h"
#endif

namespace {

// The clock's font (the renderer's TDrawer::DrawClock).
const char kClockFont[] = "Verdana";

// A command line that cannot be run: status 2. Status 1: this machine or
// display cannot run the saver (no display, no OpenGL).
int Fail(const std::string& Message, int Status = 2) {
  std::fprintf(stderr, "snowmere: %s\n", Message.c_str());
  return Status;
}

char HexDigit(unsigned V) { return "0123456789abcdef"[V & 15]; }

std::string Hex(plat::WindowId W) {
  std::string s;
  do {
    s.insert(s.begin(), HexDigit(static_cast<unsigned>(W)));
    W >>= 4;
  } while (W);
  return "0x" + s;
}

bool Hosted(const TLaunch& L) { return L.Mode == TRunMode::Preview || L.Mode == TRunMode::Embedded; }

// What the command line asks of the display.
plat::DisplayRequest RequestOf(const TLaunch& L) {
  plat::DisplayRequest r;
  r.System = L.Backend == TBackend::X11       ? plat::DisplaySystem::X11
             : L.Backend == TBackend::Wayland ? plat::DisplaySystem::Wayland
                                              : plat::DisplaySystem::Auto;
  r.Wallpaper = L.View.Wallpaper;
  r.ForeignWindow = Hosted(L);
  return r;
}

// The display of this run, chosen once by the platform from what the
// command line asks. Null with Error set when none can be had, and Status:
// 2 for a request this session cannot meet (a combination of options, a
// compositor without a layer shell), 1 for a display that cannot be used.
std::unique_ptr<plat::Application> OpenDisplay(const TLaunch& L, std::string& Error, int& Status) {
  Status = 2;
  if (L.View.Wallpaper && L.Backend == TBackend::X11) {
    Error = "--wallpaper needs a Wayland compositor; it cannot run with --x11";
    return nullptr;
  }
  if (L.Backend == TBackend::Wayland && Hosted(L)) {
    Error = "--wayland: the preview and XScreenSaver modes draw into an X window; they run on X11 only";
    return nullptr;
  }
  return plat::OpenDisplay(RequestOf(L), Error, Status);
}

}  // namespace

int main(int argc, char** argv) {
  // The arguments: the platform's whole command line where it keeps one,
  // otherwise argv up to the first empty word.
  std::vector<std::string> args;
  const std::string raw = plat::RawCommandLine();
  if (!raw.empty()) {
    args = SplitCommandLine(raw);
  } else {
    for (int i = 1; i < argc && argv[i][0]; ++i) args.emplace_back(argv[i]);
  }

#ifdef _WIN32
  // Windows' own rule: ask for a window titled "ScreenSaver" to be destroyed
  // (Windows refuses for another program's window; nothing depends on it).
  plat::win32::DestroyTopLevelWindow("ScreenSaver");
#else
  // A window titled "ScreenSaver" of another instance is left alone: X11
  // would let us destroy another program's window, which is unsafe.
#endif
  TLaunch launch = ParseLaunch(args, std::getenv("XSCREENSAVER_WINDOW"));
  if (launch.Info == TInfoRequest::Help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (launch.Info == TInfoRequest::Version) {
    std::fputs(VersionText().c_str(), stdout);
    return 0;
  }
  if (launch.Info == TInfoRequest::EndSaver) {
    std::string why;
    if (!plat::EndSaver(why)) return Fail(why, 1);
    return 0;
  }
  if (!launch.Error.empty()) return Fail(launch.Error);

  if (launch.Mode == TRunMode::Settings) return RunSettingsDialog(launch.Owner);

  // The world is built, and the display's optional libraries and the
  // clock's font loaded, on a thread of their own while the display and its
  // GL driver start (TWorldStart). The libraries come first: the display
  // needs them as soon as its driver is loaded, and as the dynamic loader
  // loads one library at a time, they are best loaded while this thread
  // still connects to the display, before it loads the driver.
  TSteadyClock clock;
  TWorldStart world(clock);
  const plat::DisplayRequest request = RequestOf(launch);
  world.Start([] { plat::PrepareText(kClockFont); }, [request] { plat::PrepareDisplay(request); });

  std::string error;
  int failStatus = 1;
  std::unique_ptr<plat::Application> app = OpenDisplay(launch, error, failStatus);
  if (!app) return Fail(error, failStatus);

  switch (launch.Mode) {
    case TRunMode::Interactive:
      app->SetTitle("Snowmere");
      break;
    case TRunMode::Preview:
    case TRunMode::Embedded:
      app->SetTitle("ScreenSaver");
      app->SetShowMainForm(false);
      if (launch.Target && !app->IsWindow(launch.Target))
        return Fail("no window " + std::to_string(launch.Target) + " (" + Hex(launch.Target) + ") to draw into");
      break;
    default:
      app->SetTitle("ScreenSaver");
      if (launch.View.Wallpaper) break;
      // An instance in interactive mode, or another saver, is running: show nothing.
      if (app->FindTopLevelWindow("Snowmere") || !app->ClaimSaver()) return 0;
      break;
  }

  int status;
  int sig = 0;
  {
    TfMain fMain(*app, clock, MakeDrawerFactory(app->Display()), launch.Args, launch.Target, launch.Overrides,
                 launch.View, &world);
    if (!fMain.Drawer->HasContext()) {
      const plat::WindowId w = fMain.Drawer->Wnd();
      return Fail("cannot make an OpenGL rendering context for window " + Hex(w) +
                      " (its visual is not one OpenGL can draw into)",
                  1);
    }
    status = app->Run();
    sig = app->TerminatingSignal();
  }
  app.reset();
  if (sig) {
    // Cleanup is done: end by the signal itself, as its sender expects.
    std::fflush(nullptr);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
  }
  return status;
}
