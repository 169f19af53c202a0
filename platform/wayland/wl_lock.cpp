// Wayland back end: the instance lock. A Wayland client cannot see other
// clients' windows, so FindTopLevelWindow knows only this program's own
// instances of the session: the application title is held as a shared lock
// on a file in XDG_RUNTIME_DIR (else in the socket's own directory), and the
// one full-screen saver of the session as an exclusive lock on another, which
// --end-saver reads to end that saver. The kernel drops a lock with its
// holder, so the file a killed instance leaves behind blocks nobody.
// Lacks: other programs' windows.
// Depends on: flock(2), the shared record locks (posix/instance_lock),
// XDG_RUNTIME_DIR or the socket's directory.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "instance_lock.h"
#include "wl_private.h"

namespace plat {
namespace wayland {

// <dir>/snowmere-<socket name>-<What>.lock: one set of locks per compositor.
// The directory: XDG_RUNTIME_DIR, else the socket's own when it is this
// user's alone.
std::string LockFile(const std::string& Socket, const std::string& What, std::string& Why) {
  const std::size_t slash = Socket.rfind('/');
  const std::string socketDir =
      slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : Socket.substr(0, slash);
  const std::string dir = posix::LockDir(socketDir, "the socket's directory", Why);
  if (dir.empty()) return std::string();
  const std::string display = slash == std::string::npos ? std::string() : Socket.substr(slash + 1);
  return posix::LockFileName(dir, display, What);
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
  const int fd = posix::ClaimLock(path);
  if (fd == -1) return false;
  // No lock to be had (-2): nothing tells of another saver.
  if (fd >= 0) SaverLock = fd;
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
  std::string why2;
  const long pid = posix::LockHolder(path, why2);
  if (pid < 0) {
    Error = "--end-saver: " + why2;
    return false;
  }
  if (pid == 0) return true;  // none runs
  if (kill(static_cast<pid_t>(pid), SIGTERM) != 0 && errno != ESRCH) {
    Error = "--end-saver: cannot end process " + std::to_string(pid) + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace wayland
}  // namespace plat
