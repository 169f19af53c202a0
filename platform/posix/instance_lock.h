// Instance locks kept as files, shared by the POSIX display back ends: the
// one screen saver of a display is the holder of an exclusive record lock on
// a file named after that display. The kernel drops a lock with its holder,
// so the file a killed saver leaves behind blocks nobody.
#pragma once

#include <string>

namespace plat {
namespace posix {

// The directory for lock files: XDG_RUNTIME_DIR when this user can write it,
// else Fallback when it exists, belongs to this user and nobody else can
// write it (in a directory others can write, such as /tmp, they could hold
// or plant the lock). Empty, with Why (naming Fallback as FallbackName), when
// neither will do.
std::string LockDir(const std::string& Fallback, const std::string& FallbackName, std::string& Why);

// A private directory of this user under TMPDIR (else /tmp), made when
// missing: the fallback for a display that has no directory of its own.
// Empty when it cannot be made safely.
std::string PrivateTempDir();

// <Dir>/snowmere-<Display>-<What>.lock, each name reduced to letters and
// digits (others become '_'); no display part when Display is empty.
std::string LockFileName(const std::string& Dir, const std::string& Display, const std::string& What);

// An X display name (host:number[.screen]) as a lock name: "x11-" and the
// server part, the screen dropped (the screens of a server share one saver)
// and "unix:N" taken as the local ":N".
std::string XDisplayKey(const std::string& Name);

// Takes the exclusive record lock on Path, creating the file. Returns the
// open descriptor that holds it (close it to let go), -1 when another
// process holds it, -2 when no lock can be had (the file cannot be opened).
int ClaimLock(const std::string& Path);

// The process holding the lock on Path: its id, 0 when none holds it (or
// the file does not exist), -1 with Error when the file cannot be read.
long LockHolder(const std::string& Path, std::string& Error);

}  // namespace posix
}  // namespace plat
