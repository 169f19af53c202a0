// The monotonic clock, termination self-pipe and event loop of posix_loop.h.
// Depends on: libc (clock_gettime, pipe2, sigaction, poll).
#include "posix_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <vector>

namespace plat {
namespace posix {
namespace {

// The self-pipe: the signal handler writes to end 1 and the loop polls end 0. Both ends are
// non-blocking, so neither the handler nor the drain can block. The ends stay -1 until
// InstallTerminationPipe.
int g_SignalPipe[2] = {-1, -1};

// The descriptors of WatchFd, by descriptor.
std::map<int, std::function<void()>>& Watched() {
  // A function-local static, so the map exists on first use whatever the order of static
  // initialisation.
  static std::map<int, std::function<void()>> m;
  return m;
}

// Uses only write(), which may be called from a signal handler, and restores errno for the
// interrupted code. The byte written is the signal number.
void OnTerminateSignal(int Sig) {
  int saved = errno;
  char c = static_cast<char>(Sig);
  if (write(g_SignalPipe[1], &c, 1) < 0) {
    // The pipe is full: a wake-up is pending anyway.
  }
  errno = saved;
}

}  // namespace

// Milliseconds with a fraction; 2 s plus 500000 ns gives 2000.5.
double MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// A second call finds the pipe already open and returns true without installing the handlers
// again.
bool InstallTerminationPipe() {
  if (g_SignalPipe[0] >= 0) return true;
  if (pipe2(g_SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction sa{};
  sa.sa_handler = OnTerminateSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  return true;
}

int TerminationPipeFd() { return g_SignalPipe[0]; }

// Reads until the non-blocking pipe is empty and returns the first signal seen, or 0; later
// signals in the same batch are dropped.
int DrainTerminationPipe() {
  int sig = 0;
  char buf[64];
  ssize_t n;
  while ((n = read(g_SignalPipe[0], buf, sizeof buf)) > 0)
    if (!sig) sig = static_cast<unsigned char>(buf[0]);
  return sig;
}

void WatchFd(int Fd, std::function<void()> Ready) {
  if (Fd >= 0) Watched()[Fd] = std::move(Ready);
}

void UnwatchFd(int Fd) { Watched().erase(Fd); }

// Each turn drains signals, dispatches, runs timers, lets the steps change the events or skip the
// wait, then polls Fd, the pipe and the watched descriptors until the next deadline.
void RunEventLoop(int Fd, LoopSteps& Steps) {
  std::vector<pollfd> fds;
  while (!Steps.LoopDone()) {
    if (int sig = DrainTerminationPipe()) {
      Steps.LoopSignalled(sig);
      break;
    }
    if (!Steps.LoopDispatch()) break;
    if (Steps.LoopDone()) break;
    // The wait is at most one second unless LoopTimers moves next earlier.
    double next = MonotonicMs() + 1000.0;
    Steps.LoopTimers(next);
    if (Steps.LoopDone()) break;
    short events = POLLIN;
    const LoopSteps::Wait plan = Steps.LoopBeforeWait(events);
    if (plan == LoopSteps::Wait::Stop) break;
    if (plan == LoopSteps::Wait::Again) continue;
    const double wait = next - MonotonicMs();
    // Rounded up so that a 0.2 ms wait becomes 1 ms rather than 0, which avoids spinning just
    // before a timer is due.
    const int timeout = wait <= 0 ? 0 : static_cast<int>(wait + 0.999);
    // Fd is index 0 and the pipe index 1; watched descriptors start at index 2, which the loops
    // below rely on.
    fds.assign({{Fd, events, 0}, {TerminationPipeFd(), POLLIN, 0}});
    for (const auto& w : Watched()) fds.push_back({w.first, POLLIN, 0});
    const int n = poll(fds.data(), fds.size(), timeout);
    if (!Steps.LoopAfterWait(n, n > 0 ? fds[0].revents : 0)) break;
    if (n > 0 && (fds[1].revents & POLLIN)) {
      if (int sig = DrainTerminationPipe()) Steps.LoopSignalled(sig);
    }
    for (size_t i = 2; n > 0 && i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      // The watch is looked up again, because an earlier callback in this pass may have removed
      // it.
      auto it = Watched().find(fds[i].fd);
      // A copy: the callback may remove its own watch.
      if (it != Watched().end()) std::function<void()>(it->second)();
    }
  }
}

}  // namespace posix
}  // namespace plat
