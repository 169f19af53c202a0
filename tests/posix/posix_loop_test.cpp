// The shared event loop's other descriptors (WatchFd): a readable or hung-up
// one runs its callback in the loop; a callback may remove watches, its own
// included, and a removed one is not polled again.
#include <unistd.h>

#include <gtest/gtest.h>

#include "posix_loop.h"

namespace {

using plat::posix::LoopSteps;

// A loop with an idle connection that ends when told, or after a few turns
// (each at most a second) so that a lost wake-up fails instead of hanging.
struct Steps : LoopSteps {
  bool Done = false;
  int Turns = 0;
  bool LoopDone() const override { return Done; }
  void LoopSignalled(int) override { Done = true; }
  bool LoopDispatch() override { return true; }
  void LoopTimers(double&) override {
    if (++Turns > 5) Done = true;
  }
  Wait LoopBeforeWait(short&) override { return Wait::Poll; }
  bool LoopAfterWait(int, short) override { return true; }
};

TEST(PosixLoopWatchFd, ReadyAndHungUpDescriptorsRunTheirCallbacks) {
  int conn[2], data[2], gone[2];
  ASSERT_EQ(pipe(conn), 0);
  ASSERT_EQ(pipe(data), 0);
  ASSERT_EQ(pipe(gone), 0);
  ASSERT_EQ(write(data[1], "x", 1), 1);
  close(gone[1]);  // the far end went away, as a lost bus connection does

  Steps steps;
  int reads = 0, hangups = 0;
  plat::posix::WatchFd(data[0], [&] {
    char c;
    if (read(data[0], &c, 1) == 1) ++reads;
    // Nothing more comes: the next turns wait for the hung-up one only.
  });
  plat::posix::WatchFd(gone[0], [&] {
    ++hangups;
    // Without this the hung-up descriptor would wake every turn.
    plat::posix::UnwatchFd(gone[0]);
    plat::posix::UnwatchFd(data[0]);
    steps.Done = reads > 0;
  });
  plat::posix::RunEventLoop(conn[0], steps);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(hangups, 1);
  EXPECT_TRUE(steps.Done);
  EXPECT_LE(steps.Turns, 2) << "the loop slept through a ready descriptor";

  // Removed, neither runs again.
  ASSERT_EQ(write(data[1], "y", 1), 1);
  Steps again;
  again.Turns = 4;
  plat::posix::RunEventLoop(conn[0], again);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(hangups, 1);
  for (int fd : {conn[0], conn[1], data[0], data[1], gone[0]}) close(fd);
}

}  // namespace
