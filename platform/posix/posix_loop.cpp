// The monotonic clock and termination self-pipe of posix_loop.h.
// Depends on: libc (clock_gettime, pipe2, sigaction).
#include "posix_loop.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace plat {
namespace posix {
namespace {

int g_SignalPipe[2] = {-1, -1};

void OnTerminateSignal(int Sig) {
  int saved = errno;
  char c = static_cast<char>(Sig);
  if (write(g_SignalPipe[1], &c, 1) < 0) {
    // The pipe is full: a wake-up is pending anyway.
  }
  errno = saved;
}

}  // namespace

double MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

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

int DrainTerminationPipe() {
  int sig = 0;
  char buf[64];
  ssize_t n;
  while ((n = read(g_SignalPipe[0], buf, sizeof buf)) > 0)
    if (!sig) sig = static_cast<unsigned char>(buf[0]);
  return sig;
}

}  // namespace posix
}  // namespace plat
