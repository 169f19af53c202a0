// POSIX back end of files.h: $HOME / getpwuid_r, non-blocking reads of
// regular files only, flock on a lock file beside the edited file, mkostemp +
// fchown + fsync + rename for atomic replacement that keeps owner and mode,
// a $PATH walk with access(X_OK), stat for file identity.
// Lacks: nothing. Depends on: libc.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "files.h"

namespace plat {
namespace {

// Loops because write may take only part of the data; an interrupted call is retried, and a
// zero-byte write is reported as EIO so that callers building a message from errno always have a
// cause. False leaves errno set.
bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// strerror's text starting in lower case, to follow "<path>: ".
std::string Cause(int err) {
  std::string s = std::strerror(err);
  // Only the first letter is lowered, and not when the second is also upper case, so a text
  // opening with an abbreviation keeps it; for instance "I/O error" becomes "i/o error", since '/'
  // is not a capital.
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z' && !(s.size() > 1 && s[1] >= 'A' && s[1] <= 'Z'))
    s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

// The message every failing call returns: the path as DisplayPath shows it, then the cause.
std::string Fail(const std::string& path, int err) { return DisplayPath(path) + ": " + Cause(err); }

// The reason a path that is not a regular file is refused, written to follow "<path>: ". A zeroed
// mode falls through to the last case.
std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISFIFO(mode)) return "is a FIFO";
  if (S_ISSOCK(mode)) return "is a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
  return "is not a regular file";
}

// For example "a/b" gives "a", "/b" gives "/" and "b" gives ".".
std::string DirOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// A new file or folder in a user's folder belongs to that folder's owner
// (a program run as root with the user's HOME must not leave root's files).
void TakeFolderOwner(int fd, const std::string& dir) {
  struct stat d{};
  if (stat(dir.c_str(), &d) != 0) return;
  // Nothing to do when the folder already has the effective user and group; a failed stat also
  // leaves the file as it is.
  if (d.st_uid == geteuid() && d.st_gid == getegid()) return;
  if (fchown(fd, d.st_uid, d.st_gid) != 0) {
    // Only root may give a file away; anyone else keeps it, as before.
  }
}

}  // namespace

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  // HOME counts only when it is absolute; otherwise the passwd entry of the real user is used, and
  // "" when neither gives an absolute path.
  if (home && home[0] == '/') return home;
  struct passwd pw{};
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && pw.pw_dir &&
      pw.pw_dir[0] == '/')
    return pw.pw_dir;
  return "";
}

std::string DisplayPath(const std::string& Path) {
  std::string home = HomeDirectory();
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  // Home is trimmed of trailing slashes, and a home of "/" never abbreviates. The path must
  // continue with '/': with home "/home/u", "/home/u/a.txt" shows as "~/a.txt", while "/home/u2/x"
  // and "/home/u" itself stay unchanged.
  if (home.size() > 1 && Path.size() > home.size() && Path.compare(0, home.size(), home) == 0 &&
      Path[home.size()] == '/')
    return "~" + Path.substr(home.size());
  return Path;
}

FileRead ReadUserFile(const std::string& Path, std::size_t MaxSize) {
  FileRead r;
  // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
  int fd = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    // A missing file is returned with FileRead's default state, not as Failed, so callers can tell
    // absence from error.
    if (errno == ENOENT) return r;
    r.State = FileRead::Failed;
    r.Cause = Cause(errno);
    return r;
  }
  struct stat st{};
  // Failed is set first so each error branch only fills Cause; only reaching end of file sets Ok.
  r.State = FileRead::Failed;
  if (fstat(fd, &st) != 0) {
    r.Cause = Cause(errno);
  } else if (!S_ISREG(st.st_mode)) {
    r.Cause = KindOf(st.st_mode);
  } else if (static_cast<unsigned long long>(st.st_size) > MaxSize) {
    r.Cause = "too large";
  } else {
    std::string data;
    char buf[65536];
    for (;;) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        r.Cause = Cause(errno);
        break;
      }
      if (n == 0) {
        r.State = FileRead::Ok;
        r.Data = std::move(data);
        break;
      }
      data.append(buf, static_cast<std::size_t>(n));
      // Checked again while reading because the file can grow after fstat.
      if (data.size() > MaxSize) {
        r.Cause = "too large";
        break;
      }
    }
  }
  close(fd);
  return r;
}

bool ReadWholeFile(const std::string& Path, std::string& Out) {
  // Uses ReadUserFile's default size limit; a missing, unreadable or oversized file all give
  // false.
  FileRead r = ReadUserFile(Path);
  if (r.State != FileRead::Ok) return false;
  Out = std::move(r.Data);
  return true;
}

std::string ReplaceFileAtomically(const std::string& Path, const std::string& Data, unsigned NewFileMode) {
  std::string target = Path;
  struct stat lst{};
  // A symbolic link is resolved so that the rename replaces the file it points to rather than the
  // link.
  if (lstat(Path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    char real[PATH_MAX];
    if (!realpath(Path.c_str(), real)) return Fail(Path, errno);
    target = real;
  }
  const std::string dir = DirOf(target);
  struct stat st{};
  bool exists = stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return DisplayPath(Path) + ": " + KindOf(st.st_mode);
  // The temporary file sits beside the target, so the rename stays within one file system.
  std::string tmp = target + ".XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return Fail(Path, errno);
  std::string error;
  // A failed fchown is an error only for root; another user simply keeps ownership.
  if (exists) {
    // Keep owner and group (as root, the file stays the user's).
    if ((st.st_uid != geteuid() || st.st_gid != getegid()) && fchown(fd, st.st_uid, st.st_gid) != 0 &&
        geteuid() == 0)
      error = Fail(Path, errno);
  } else {
    TakeFolderOwner(fd, dir);
  }
  // After fchown, which may clear set-id bits.
  mode_t mode = exists ? (st.st_mode & 07777) : static_cast<mode_t>(NewFileMode);
  // Mode, data and fsync all complete before the rename, so the name never points at a partly
  // written file.
  if (error.empty() && (fchmod(fd, mode) != 0 || !WriteAll(fd, Data) || fsync(fd) != 0)) error = Fail(Path, errno);
  if (close(fd) != 0 && error.empty()) error = Fail(Path, errno);
  if (error.empty() && rename(name.data(), target.c_str()) != 0) error = Fail(Path, errno);
  if (!error.empty()) {
    // On any failure the temporary file is removed and the original stays untouched.
    unlink(name.data());
    return error;
  }
  // Syncing the folder makes the rename itself durable; failures here are ignored because the file
  // is already replaced.
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return "";
}

std::string RemoveFile(const std::string& Path) {
  // A file that is already gone counts as removed.
  if (unlink(Path.c_str()) != 0 && errno != ENOENT) return Fail(Path, errno);
  return "";
}

std::string MakeDirectories(const std::string& Dir) {
  if (Dir.empty()) return "";
  struct stat st{};
  if (stat(Dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? "" : DisplayPath(Dir) + ": not a directory";
  const std::string parent = DirOf(Dir);
  // Parents are made first, recursively: "a/b/c" creates a, then a/b, then a/b/c. The recursion
  // stops at "." and "/".
  if (parent != Dir && parent != "." && parent != "/") {
    std::string e = MakeDirectories(parent);
    if (!e.empty()) return e;
  }
  // EEXIST means another process made the folder in between, which is success.
  if (mkdir(Dir.c_str(), 0700) != 0) return errno == EEXIST ? "" : Fail(Dir, errno);
  int fd = open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) {
    TakeFolderOwner(fd, parent);
    close(fd);
  }
  return "";
}

FileLock::FileLock(const std::string& Path) {
  // Opens an existing lock file first; otherwise creates it with O_EXCL, and when another process
  // wins that race, opens theirs. O_NOFOLLOW refuses a symbolic link in its place.
  const std::string lockPath = Path + ".lock";
  int fd = open(lockPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
  if (fd < 0 && errno == ENOENT) {
    fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd >= 0) TakeFolderOwner(fd, DirOf(lockPath));
    else if (errno == EEXIST) fd = open(lockPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
  }
  if (fd < 0) {
    Why = Fail(lockPath, errno);
    return;
  }
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    Why = DisplayPath(lockPath) + ": " + KindOf(st.st_mode);
    close(fd);
    return;
  }
  // Another program's edit takes milliseconds; one that holds the lock for
  // long is stuck, and waiting for it forever would hang this program.
  for (int attempt = 0;; ++attempt) {
    // Fd is set only on success; every other path leaves Why describing the failure.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      Fd = fd;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    // 1000 attempts 10 ms apart give up after about ten seconds.
    if (attempt >= 1000) {
      errno = EWOULDBLOCK;
      break;
    }
    struct timespec ts{0, 10 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
  Why = errno == EWOULDBLOCK ? DisplayPath(lockPath) + ": held by another program" : Fail(lockPath, errno);
  close(fd);
}

FileLock::~FileLock() {
  // Closing the descriptor releases the flock.
  if (Fd >= 0) close(Fd);  // releases the lock
}

std::string FindOnSearchPath(const std::string& Name) {
  // A name containing '/' is not searched for and gives "".
  if (Name.empty() || Name.find('/') != std::string::npos) return "";
  const char* env = std::getenv("PATH");
  std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  for (;;) {
    std::size_t colon = path.find(':', start);
    std::string dir = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // An empty PATH entry, as in a leading, trailing or doubled colon, means the current folder.
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + Name;
    struct stat st{};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string::npos) return "";
    start = colon + 1;
  }
}

bool SameFile(const std::string& A, const std::string& B) {
  struct stat a{}, b{};
  // True when both paths resolve, through links, to one device and inode; false if either stat
  // fails.
  return stat(A.c_str(), &a) == 0 && stat(B.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace plat
