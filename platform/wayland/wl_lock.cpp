// Wayland back end: the instance lock. A Wayland client cannot see other
// clients' windows, so FindTopLevelWindow knows only this program's own
// instances of the session: the application title is held as a shared lock
// on a file in XDG_RUNTIME_DIR, and the one full-screen saver of the session
// as an exclusive lock on another. The kernel drops a lock with its holder,
// so the file a killed instance leaves behind blocks nobody.
// Lacks: other programs' windows.
// Depends on: flock(2), XDG_RUNTIME_DIR.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "wl_private.h"

namespace plat {
namespace wayland {
namespace {

std::string Safe(const std::string& S) {
  std::string out;
  for (char c : S) out += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return out;
}

// The lock file for What: $XDG_RUNTIME_DIR/snowmere-<What>.lock.
std::string LockPath(const std::string& What) {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (!dir || dir[0] != '/') return std::string();
  return std::string(dir) + "/snowmere-" + Safe(What) + ".lock";
}

std::string TitleLockPath(const std::string& Title) { return LockPath(Title); }

}  // namespace

void WlApplication::SetTitle(const std::string& Utf8) {
  TitleText = Utf8;
  if (TitleLock >= 0) close(TitleLock);
  TitleLock = -1;
  const std::string path = TitleLockPath(Utf8);
  if (path.empty() || Utf8.empty()) return;
  TitleLock = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // Shared: several instances may carry one title; any of them is found.
  if (TitleLock >= 0 && flock(TitleLock, LOCK_SH | LOCK_NB) != 0) {
    close(TitleLock);
    TitleLock = -1;
  }
}

WindowId WlApplication::FindTopLevelWindow(const std::string& Title) {
  const std::string path = TitleLockPath(Title);
  if (path.empty()) return 0;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return 0;
  // Another process holds it when an exclusive lock is refused. Our own
  // shared lock is another open file: it counts too, as on X11.
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held ? 1 : 0;
}

bool WlApplication::ClaimSaver() {
  if (SaverLock >= 0) return true;
  const std::string path = LockPath("saver");
  if (path.empty()) return true;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return true;  // no lock to be had: nothing tells of another saver
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    close(fd);
    return !held;
  }
  SaverLock = fd;
  return true;
}

}  // namespace wayland
}  // namespace plat
