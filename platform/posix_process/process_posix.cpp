// POSIX back end of process.h: the saver's install directory ($SNOWMERE_DIR
// or the running executable's directory), file existence, starting a
// program by its path with posix_spawn in a session of its own, and running
// a program to its end with its output read.
// Lacks: nothing. Depends on: libc, /proc/self/exe (Linux) for the default.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "process.h"

extern char** environ;

namespace plat {
namespace {

std::string WithoutTrailingSlashes(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string CurrentDirectory() {
  std::vector<char> buf(4096);
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return "";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

}  // namespace

std::string SaverDirectory() {
  const char* env = std::getenv("SNOWMERE_DIR");
  if (env && env[0]) {
    std::string dir = env;
    if (dir[0] != '/') {
      std::string cwd = CurrentDirectory();
      if (cwd.empty()) return "";
      dir = WithoutTrailingSlashes(cwd) + "/" + dir;
    }
    return dir == "/" ? "" : WithoutTrailingSlashes(dir);
  }
  std::vector<char> buf(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return "";
    if (static_cast<std::size_t>(n) < buf.size()) {
      std::string exe(buf.data(), static_cast<std::size_t>(n));
      std::size_t slash = exe.find_last_of('/');
      return slash == std::string::npos ? "" : exe.substr(0, slash);
    }
    buf.resize(buf.size() * 2);
  }
}

bool FileExists(const std::string& Path) {
  struct stat st{};
  return stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool StartProgram(const std::string& Path) {
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) return false;
  // A session of its own: no terminal hang-up or job-control signal of the
  // caller's session reaches it, and it lives on after the caller ends.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  short flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  posix_spawnattr_setflags(&attr, flags);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  std::string arg0 = Path;
  char* argv[] = {&arg0[0], nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, Path.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  return rc == 0;
}

int RunProgram(const std::vector<std::string>& Args, std::string* Output) {
  if (Args.empty()) return -1;
  std::vector<std::string> copies(Args);
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  int out[2] = {-1, -1};
  if (Output && pipe2(out, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (Output) posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (Output) {
    close(out[1]);
    Output->clear();
    char buf[4096];
    for (;;) {
      const ssize_t n = rc == 0 ? read(out[0], buf, sizeof buf) : 0;
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      if (Output->size() < (64u << 10)) Output->append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
  }
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace plat
