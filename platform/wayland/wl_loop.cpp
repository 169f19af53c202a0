// Wayland back end: the event loop and the timers. Run() turns the shared
// loop (posix_loop: poll() on the compositor's connection, the termination
// pipe, where SIGTERM, SIGINT and SIGHUP become Terminate(), and the next
// timer) with this back end's steps; the timers are a shared TimerQueue. The
// frame timer is paced by frame callbacks (a tick per callback; an output
// that sends none, being off or covered, gets no frames, and the world is
// not stepped); other timers follow the clock.
// Lacks: timers finer than a millisecond (poll's resolution).
// Depends on: wayland-client, posix_loop (clock, termination pipe, loop),
// timer_queue.h.
#include <poll.h>

#include <cerrno>

#include "wl_private.h"

namespace plat {
namespace wayland {

void WlForm::SetTimer(int TimerId, unsigned IntervalMs) {
  Timers.Set(TimerId, IntervalMs, App.RefreshMs, MonotonicMs());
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
  const bool all = Timers.Round(
      Now, [this] { return Closing && this == App.MainForm; },
      [&](posix::TimerQueue::Timer& T, double At) {
        // Other timers keep the cadence.
        if (!T.Frame) return posix::TimerQueue::Tick(T, At);
        if (!frameDue) return false;
        // By callback; without one awaited, at the refresh rate.
        if (!FramePending && T.Due > At) return false;
        FramePending = false;
        T.Due = At + T.Period;
        return true;
      },
      [this](int Id) { Events.Timer(Id); }, [&Now] { return Now = MonotonicMs(); });
  if (!all) return;
  for (auto& kv : Timers.All()) {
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
  posix::RunEventLoop(wl_display_get_fd(Dpy), *this);
  if (!Lost) wl_display_flush(Dpy);
  return Lost && !Closed ? 1 : 0;
}

void WlApplication::LoopSignalled(int Sig) {
  if (!Signal) Signal = Sig;
  Terminated = true;
}

bool WlApplication::LoopDispatch() { return wl_display_dispatch_pending(Dpy) >= 0 || CheckConnection(); }

void WlApplication::LoopTimers(double& NextDue) {
  SwayPoll();
  if (PowerCheckDue) {
    PowerCheckDue = false;
    PowerMaybeChanged();
  }
  for (size_t i = 0; i < Forms.size() && !Done(); ++i) Forms[i]->FireTimers(MonotonicMs(), NextDue);
  if (Done()) return;
  RepeatKey(MonotonicMs(), NextDue);
}

posix::LoopSteps::Wait WlApplication::LoopBeforeWait(short& Events) {
  // Read no further than what is queued before the wait.
  while (wl_display_prepare_read(Dpy) != 0)
    if (wl_display_dispatch_pending(Dpy) < 0) break;
  if (wl_display_flush(Dpy) < 0) {
    if (errno != EAGAIN) {
      const int e = errno;
      wl_display_cancel_read(Dpy);
      CheckConnection(e ? e : EPIPE);
      return Wait::Stop;
    }
    // The socket is full: wait until it takes the rest too.
    Events |= POLLOUT;
  }
  return Wait::Poll;
}

bool WlApplication::LoopAfterWait(int Ready, short Revents) {
  if (Ready > 0 && (Revents & (POLLIN | POLLHUP | POLLERR))) {
    if (wl_display_read_events(Dpy) < 0) {
      const int e = errno;
      CheckConnection(e ? e : EPIPE);
      return false;
    }
  } else {
    wl_display_cancel_read(Dpy);
  }
  return wl_display_dispatch_pending(Dpy) >= 0 || CheckConnection();
}

}  // namespace wayland
}  // namespace plat
