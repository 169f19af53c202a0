// The lock files that keep one screen saver per display: their names, their
// directory, and the lock itself across processes (a holder blocks, a killed
// holder does not).
#include "instance_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace plat::posix;

TEST(InstanceLockName, OneLockPerXServer) {
  const struct {
    const char* Display;
    const char* File;
  } cases[] = {
      {":0", "/d/snowmere-x11_0-saver.lock"},
      {":0.1", "/d/snowmere-x11_0-saver.lock"},  // another screen, same server
      {"unix:0", "/d/snowmere-x11_0-saver.lock"},
      {"localhost:10.0", "/d/snowmere-x11_localhost_10-saver.lock"},
      {"host.example:10", "/d/snowmere-x11_host_example_10-saver.lock"},
      {"../../x:1", "/d/snowmere-x11_______x_1-saver.lock"},  // never a path of its own
  };
  for (const auto& c : cases) EXPECT_EQ(LockFileName("/d", XDisplayKey(c.Display), "saver"), c.File) << c.Display;
}

struct TempDir {
  TempDir() {
    char tmpl[] = "/tmp/snowmere-lock-test-XXXXXX";
    Path = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
  std::string Path;
};

struct Env {
  Env(const char* Name, const char* Value) : Name(Name) {
    const char* old = std::getenv(Name);
    Had = old != nullptr;
    if (Had) Old = old;
    if (Value)
      setenv(Name, Value, 1);
    else
      unsetenv(Name);
  }
  ~Env() {
    if (Had)
      setenv(Name.c_str(), Old.c_str(), 1);
    else
      unsetenv(Name.c_str());
  }
  std::string Name, Old;
  bool Had = false;
};

TEST(InstanceLockDir, RuntimeDirElseAFallbackOnlyThisUserCanWrite) {
  TempDir t;
  const std::string own = t.Path + "/own", shared = t.Path + "/shared", link = t.Path + "/link";
  ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
  std::string why;
  {
    Env run("XDG_RUNTIME_DIR", own.c_str());
    EXPECT_EQ(LockDir(shared, "the fallback", why), own);
  }
  Env run("XDG_RUNTIME_DIR", nullptr);
  EXPECT_EQ(LockDir(own, "the fallback", why), own);
  why.clear();
  // Others could plant or hold the lock there.
  EXPECT_EQ(LockDir(shared, "the fallback", why), "");
  EXPECT_NE(why.find("XDG_RUNTIME_DIR is not set"), std::string::npos) << why;
  EXPECT_NE(why.find("the fallback " + shared), std::string::npos) << why;

  // The private directory in TMPDIR: made once, 0700; a planted link or a
  // directory others can write is refused.
  Env tmp("TMPDIR", t.Path.c_str());
  const std::string mine = t.Path + "/snowmere-" + std::to_string(geteuid());
  EXPECT_EQ(PrivateTempDir(), mine);
  EXPECT_EQ(PrivateTempDir(), mine);
  struct stat st{};
  ASSERT_EQ(lstat(mine.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(rmdir(mine.c_str()), 0);
  ASSERT_EQ(symlink(own.c_str(), mine.c_str()), 0);
  EXPECT_EQ(PrivateTempDir(), "");
  ASSERT_EQ(unlink(mine.c_str()), 0);
  ASSERT_EQ(mkdir(mine.c_str(), 0700), 0);
  ASSERT_EQ(chmod(mine.c_str(), 0770), 0);
  EXPECT_EQ(PrivateTempDir(), "");
}

TEST(InstanceLock, HeldByOneProcessFreedWhenItIsKilled) {
  TempDir t;
  const std::string path = t.Path + "/snowmere-x11_0-saver.lock";
  std::string error;
  EXPECT_EQ(LockHolder(path, error), 0) << "no file: nobody holds it";

  // A child takes the lock and waits to be killed, as a saver would.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ClaimLock(path);
    const char ok = fd >= 0 ? 'y' : 'n';
    if (write(ready[1], &ok, 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  close(ready[0]);
  close(ready[1]);
  ASSERT_EQ(ok, 'y');

  EXPECT_EQ(ClaimLock(path), -1) << "a second saver of the display";
  EXPECT_EQ(LockHolder(path, error), static_cast<long>(child));

  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  // The file stays behind; it blocks nobody.
  EXPECT_EQ(access(path.c_str(), F_OK), 0);
  EXPECT_EQ(LockHolder(path, error), 0);
  const int fd = ClaimLock(path);
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);

  EXPECT_EQ(ClaimLock(t.Path + "/missing/dir.lock"), -2) << "no lock to be had";
  EXPECT_EQ(error, "");
}

}  // namespace
