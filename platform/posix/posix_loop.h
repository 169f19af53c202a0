// The POSIX event loop that the X11 and Wayland back ends share: a monotonic
// clock, the self-pipe that turns SIGTERM, SIGINT and SIGHUP into something
// poll() can wait for, the loop's turn around one display connection, and
// other descriptors a loop waits on besides it (a D-Bus connection).
#pragma once

#include <functional>

namespace plat {
namespace posix {

// Milliseconds of a clock that never goes back.
double MonotonicMs();

// Routes SIGTERM, SIGINT and SIGHUP to the termination pipe (once per
// process). False when the pipe cannot be made.
bool InstallTerminationPipe();
// The pipe's read end, for poll(); -1 before InstallTerminationPipe.
int TerminationPipeFd();
// The first termination signal that arrived since the last call (of
// several, the first); 0 when none did.
int DrainTerminationPipe();

// What a back end does at each step of a turn of RunEventLoop.
class LoopSteps {
public:
  enum class Wait {
    Poll,   // wait for the connection, a signal or the next timer
    Again,  // events are queued already: start the next turn at once
    Stop,   // the connection is unusable: leave the loop
  };
  virtual ~LoopSteps() = default;
  // The loop ends once this is true (checked between the steps).
  virtual bool LoopDone() const = 0;
  // A termination signal came; the loop ends after this turn.
  virtual void LoopSignalled(int Sig) = 0;
  // Handles the events already read; false when the connection is unusable.
  virtual bool LoopDispatch() = 0;
  // Fires the due timers; lowers NextDue to the next deadline.
  virtual void LoopTimers(double& NextDue) = 0;
  // Flushes requests before waiting; may add to the connection's poll events.
  virtual Wait LoopBeforeWait(short& Events) = 0;
  // After the wait: Ready as poll() gave it, Revents of the connection (0
  // when it timed out); false when the connection is unusable.
  virtual bool LoopAfterWait(int Ready, short Revents) = 0;
};

// Another descriptor every RunEventLoop waits on: Ready runs (in the loop,
// after the connection's events) when Fd is readable or hung up. A second
// call for the same Fd replaces its callback. Ready may remove watches.
void WatchFd(int Fd, std::function<void()> Ready);
void UnwatchFd(int Fd);

// Turns until LoopDone(): a signal ends the loop at once, however busy it
// is; then events, timers (the next deadline at most one second ahead), and
// a poll() on the connection Fd, the termination pipe and the watched
// descriptors.
void RunEventLoop(int Fd, LoopSteps& Steps);

}  // namespace posix
}  // namespace plat
