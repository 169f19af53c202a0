// Pieces of a POSIX event loop that the X11 and Wayland back ends share: a
// monotonic clock and the self-pipe that turns SIGTERM, SIGINT and SIGHUP
// into something poll() can wait for.
#pragma once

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

}  // namespace posix
}  // namespace plat
