// Wayland back end: the instance lock. A Wayland client cannot see other
// clients' windows, so FindTopLevelWindow knows only this program's own
// instances of the session: the application title is held as a shared lock
// on a file in XDG_RUNTIME_DIR (else in the socket's own directory), and the
// one full-screen saver of the session as an exclusive lock on another, which
// --end-saver reads to end that saver. The kernel drops a lock with its
// holder, so the file a killed instance leaves behind blocks nobody.
// Lacks: other programs' windows.
// Depends on: flock(2) and fcntl(2) record locks, XDG_RUNTIME_DIR or the
// socket's directory.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "wl_private.h"

namespace plat {
namespace wayland {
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

// The directory for the lock files: XDG_RUNTIME_DIR when this user can write
// it, else the directory of the compositor's socket when it is this user's
// alone (in a directory others can write, such as /tmp, they could hold or
// plant the lock). Empty, with Why, when neither will do.
std::string LockDir(const std::string& Socket, std::string& Why) {
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  if (run && run[0] == '/' && WritableDir(run)) return run;
  Why = !run || !*run ? "XDG_RUNTIME_DIR is not set"
                      : std::string("XDG_RUNTIME_DIR \"") + run + "\" is " +
                            (run[0] != '/' ? "not an absolute path" : "not a directory this user can write");
  const std::size_t slash = Socket.rfind('/');
  if (slash == std::string::npos) return std::string();
  const std::string dir = slash == 0 ? "/" : Socket.substr(0, slash);
  struct stat st{};
  if (stat(dir.c_str(), &st) == 0 && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
      WritableDir(dir))
    return dir;
  Why += ", and the socket's directory " + dir + " is not one only this user can write";
  return std::string();
}

}  // namespace

// <dir>/snowmere-<socket name>-<What>.lock: one set of locks per compositor.
std::string LockFile(const std::string& Socket, const std::string& What, std::string& Why) {
  const std::string dir = LockDir(Socket, Why);
  if (dir.empty()) return std::string();
  const std::size_t slash = Socket.rfind('/');
  const std::string display = slash == std::string::npos ? std::string() : Socket.substr(slash + 1);
  return dir + "/snowmere-" + (display.empty() ? "" : Safe(display) + "-") + Safe(What) + ".lock";
}

std::string WlApplication::LockPath(const std::string& What) {
  std::string why;
  const std::string path = LockFile(SocketPath, What, why);
  // Said once, and not for a wallpaper, which no other instance looks for.
  if (path.empty() && !LockWarned && !Opt.Wallpaper)
    std::fprintf(stderr, "snowmere: no instance lock can be kept (%s): other instances go unnoticed\n", why.c_str());
  LockWarned = LockWarned || path.empty();
  return path;
}

void WlApplication::SetTitle(const std::string& Utf8) {
  TitleText = Utf8;
  if (TitleLock >= 0) close(TitleLock);
  TitleLock = -1;
  if (Utf8.empty()) return;
  const std::string path = LockPath(Utf8);
  if (path.empty()) return;
  TitleLock = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // Shared: several instances may carry one title; any of them is found.
  if (TitleLock >= 0 && flock(TitleLock, LOCK_SH | LOCK_NB) != 0) {
    close(TitleLock);
    TitleLock = -1;
  }
}

WindowId WlApplication::FindTopLevelWindow(const std::string& Title) {
  const std::string path = LockPath(Title);
  if (path.empty()) return 0;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return 0;
  // Another process holds it when an exclusive lock is refused. Our own
  // shared lock is another open file: it counts too, as on X11.
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held ? 1 : 0;
}

// The saver's lock is a record lock (fcntl), not flock: its holder's process
// id can be asked for, to end it.
bool WlApplication::ClaimSaver() {
  // Asked only by the screen saver, before its form is made: its surfaces
  // are then made as the saver's.
  Saver = true;
  if (SaverLock >= 0) return true;
  const std::string path = LockPath("saver");
  if (path.empty()) return true;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return true;  // no lock to be had: nothing tells of another saver
  struct flock fl{};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  if (fcntl(fd, F_SETLK, &fl) != 0) {
    const bool held = errno == EACCES || errno == EAGAIN;
    close(fd);
    return !held;
  }
  SaverLock = fd;
  return true;
}

bool EndSaver(std::string& Error) {
  std::string socket, why;
  FindSocket(socket, why);
  if (!why.empty() && socket.empty()) {
    Error = "--end-saver: no Wayland session to look in: " + why;
    return false;
  }
  if (!why.empty()) return true;  // no compositor there, so no saver of it
  const std::string path = LockFile(socket, "saver", why);
  if (path.empty()) {
    Error = "--end-saver: " + why;
    return false;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT;  // no saver has run here
  struct flock fl{};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  const int rc = fcntl(fd, F_GETLK, &fl);
  close(fd);
  if (rc != 0) {
    Error = "--end-saver: cannot read the lock " + path + ": " + std::strerror(errno);
    return false;
  }
  if (fl.l_type == F_UNLCK || fl.l_pid <= 0) return true;  // none runs (or not in our view of processes)
  if (kill(fl.l_pid, SIGTERM) != 0 && errno != ESRCH) {
    Error = "--end-saver: cannot end process " + std::to_string(fl.l_pid) + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace wayland
}  // namespace plat
