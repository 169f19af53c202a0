#include "instance_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace plat {
namespace posix {
namespace {

std::string Safe(const std::string& S) {
  std::string out;
  for (char c : S) out += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return out;
}

bool WritableDir(const std::string& Dir) {
  struct stat st{};
  return stat(Dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(Dir.c_str(), W_OK | X_OK) == 0;
}

// A directory of this user alone: owned by us, writable by nobody else; a
// symbolic link does not count when NoFollow.
bool OwnDir(const std::string& Dir, bool NoFollow) {
  struct stat st{};
  return (NoFollow ? lstat(Dir.c_str(), &st) : stat(Dir.c_str(), &st)) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && WritableDir(Dir);
}

}  // namespace

std::string LockDir(const std::string& Fallback, const std::string& FallbackName, std::string& Why) {
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  if (run && run[0] == '/' && WritableDir(run)) return run;
  Why = !run || !*run ? "XDG_RUNTIME_DIR is not set"
                      : std::string("XDG_RUNTIME_DIR \"") + run + "\" is " +
                            (run[0] != '/' ? "not an absolute path" : "not a directory this user can write");
  if (Fallback.empty()) return std::string();
  if (OwnDir(Fallback, false)) return Fallback;
  Why += ", and " + FallbackName + " " + Fallback + " is not one only this user can write";
  return std::string();
}

std::string PrivateTempDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string dir = base + "/snowmere-" + std::to_string(static_cast<unsigned long>(geteuid()));
  // An existing entry of that name is used only when it is our own private
  // directory (not a link someone planted).
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
  return OwnDir(dir, true) ? dir : std::string();
}

std::string LockFileName(const std::string& Dir, const std::string& Display, const std::string& What) {
  return Dir + "/snowmere-" + (Display.empty() ? "" : Safe(Display) + "-") + Safe(What) + ".lock";
}

std::string XDisplayKey(const std::string& Name) {
  const std::size_t colon = Name.rfind(':');
  if (colon == std::string::npos) return "x11-" + Name;
  std::string host = Name.substr(0, colon);
  std::string number = Name.substr(colon + 1);
  const std::size_t dot = number.find('.');
  if (dot != std::string::npos) number.erase(dot);
  if (host == "unix") host.clear();
  return "x11-" + (host.empty() ? "" : host + "-") + number;
}

// A record lock (fcntl), not flock: its holder's process id can be asked for.
int ClaimLock(const std::string& Path) {
  const int fd = open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -2;
  struct flock fl{};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  if (fcntl(fd, F_SETLK, &fl) != 0) {
    const bool held = errno == EACCES || errno == EAGAIN;
    close(fd);
    return held ? -1 : -2;
  }
  return fd;
}

long LockHolder(const std::string& Path, std::string& Error) {
  const int fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return 0;
    Error = "cannot open the lock " + Path + ": " + std::strerror(errno);
    return -1;
  }
  struct flock fl{};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  const int rc = fcntl(fd, F_GETLK, &fl);
  const int err = errno;
  close(fd);
  if (rc != 0) {
    Error = "cannot read the lock " + Path + ": " + std::strerror(err);
    return -1;
  }
  // Not in our view of processes (another PID namespace): as if none.
  return fl.l_type == F_UNLCK || fl.l_pid <= 0 ? 0 : static_cast<long>(fl.l_pid);
}

}  // namespace posix
}  // namespace plat
