// Wayland back end: the event loop and the timers. Run() waits in poll() on
// the compositor's connection, the termination pipe (SIGTERM, SIGINT and
// SIGHUP become Terminate()) and the next timer. The frame timer is paced by
// frame callbacks (a tick per callback; an output that sends none, being off
// or covered, gets no frames, and the world is not stepped); other timers
// follow the clock.
// Lacks: timers finer than a millisecond (poll's resolution).
// Depends on: wayland-client, posix_loop (clock, termination pipe).
#include <poll.h>

#include <cerrno>

#include "wl_private.h"

namespace plat {
namespace wayland {

void WlForm::SetTimer(int TimerId, unsigned IntervalMs) {
  TimerState t;
  t.Period = std::max(static_cast<double>(IntervalMs), App.RefreshMs);
  // A timer asking for every refresh is the frame timer: it ticks once per
  // frame callback.
  t.Frame = IntervalMs <= App.RefreshMs;
  t.Due = MonotonicMs() + t.Period;
  Timers[TimerId] = t;
}

void WlForm::FireTimers(double Now, double& NextDue) {
  // A frame is due when a frame callback came, or when none is awaited on a
  // surface that is there (nothing was drawn yet, or it was only resized).
  bool anyLive = false, awaited = false;
  for (View* v : Views) {
    if (!v->Attached() || !v->Configured) continue;
    anyLive = true;
    if (v->Frame) awaited = true;
  }
  const bool frameDue = anyLive && (FramePending || !awaited);
  std::vector<int> ids;
  for (auto& kv : Timers) ids.push_back(kv.first);
  for (int id : ids) {
    if (Closing && this == App.MainForm) return;
    auto it = Timers.find(id);
    if (it == Timers.end()) continue;
    TimerState& t = it->second;
    if (t.Frame) {
      if (!frameDue) continue;
      // By callback; without one awaited, at the refresh rate.
      if (!FramePending && t.Due > Now) continue;
      FramePending = false;
      t.Due = Now + t.Period;
      Events.Timer(id);
      Now = MonotonicMs();
      continue;
    }
    if (t.Due <= Now) {
      // Keep the cadence; when behind, one tick is pending, never more.
      t.Due = std::max(t.Due + t.Period, Now);
      Events.Timer(id);
      Now = MonotonicMs();
    }
  }
  for (auto& kv : Timers) {
    if (kv.second.Frame) {
      // A frame timer waits for its callback, or for its time when none is awaited.
      bool live = false, wait = false;
      for (View* v : Views)
        if (v->Attached() && v->Configured) {
          live = true;
          if (v->Frame) wait = true;
        }
      if (!live || (wait && !FramePending)) continue;
      NextDue = std::min(NextDue, FramePending ? Now : kv.second.Due);
      continue;
    }
    NextDue = std::min(NextDue, kv.second.Due);
  }
}

void WlApplication::WaitForPointer(int TimeoutMs) {
  const double end = MonotonicMs() + TimeoutMs;
  while (Pointer && !PointerFocus && !Lost) {
    const double left = end - MonotonicMs();
    if (left <= 0) break;
    while (wl_display_prepare_read(Dpy) != 0) wl_display_dispatch_pending(Dpy);
    wl_display_flush(Dpy);
    pollfd p = {wl_display_get_fd(Dpy), POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left + 1)) > 0) {
      if (wl_display_read_events(Dpy) < 0) {
        CheckConnection(errno ? errno : EPIPE);
        break;
      }
    } else {
      wl_display_cancel_read(Dpy);
    }
    if (wl_display_dispatch_pending(Dpy) < 0) CheckConnection();
  }
}

int WlApplication::Run() {
  if (MainForm && ShowMainForm) MainForm->Show();
  const int fd = wl_display_get_fd(Dpy);
  while (!Done()) {
    if (int sig = posix::DrainTerminationPipe())
      if (!Signal) Signal = sig;
    if (Signal) {
      Terminated = true;
      break;
    }
    if (wl_display_dispatch_pending(Dpy) < 0 && !CheckConnection()) break;
    if (Done()) break;
    double next = MonotonicMs() + 1000.0;
    for (size_t i = 0; i < Forms.size() && !Done(); ++i) Forms[i]->FireTimers(MonotonicMs(), next);
    if (Done()) break;
    RepeatKey(MonotonicMs(), next);
    if (Done()) break;

    // Wait for the compositor, a signal or the next timer.
    while (wl_display_prepare_read(Dpy) != 0)
      if (wl_display_dispatch_pending(Dpy) < 0) break;
    short outEvents = 0;
    if (wl_display_flush(Dpy) < 0) {
      if (errno == EAGAIN) {
        outEvents = POLLOUT;
      } else {
        const int e = errno;
        wl_display_cancel_read(Dpy);
        CheckConnection(e ? e : EPIPE);
        break;
      }
    }
    const double wait = next - MonotonicMs();
    const int timeout = wait <= 0 ? 0 : static_cast<int>(wait + 0.999);
    pollfd fds[2] = {{fd, static_cast<short>(POLLIN | outEvents), 0}, {posix::TerminationPipeFd(), POLLIN, 0}};
    const int r = poll(fds, 2, timeout);
    if (r > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      if (wl_display_read_events(Dpy) < 0) {
        const int e = errno;
        CheckConnection(e ? e : EPIPE);
        break;
      }
    } else {
      wl_display_cancel_read(Dpy);
    }
    if (wl_display_dispatch_pending(Dpy) < 0 && !CheckConnection()) break;
  }
  if (!Lost) wl_display_flush(Dpy);
  return Lost ? 1 : 0;
}

}  // namespace wayland
}  // namespace plat
