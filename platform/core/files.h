// Small file services for programs that edit other programs' settings
// files: the home directory, whole-file reads, locked read-modify-write,
// atomic replacement, program lookup on the search path and file identity.
#pragma once

#include <cstddef>
#include <string>

namespace plat {

// The current user's home directory: $HOME when set and absolute, otherwise
// the user database's entry. Empty when neither gives one.
std::string HomeDirectory();

// Path as shown in messages: "~/..." below the home directory.
std::string DisplayPath(const std::string& Path);

// Reading a file another program owns, without ever blocking on it.
struct FileRead {
  enum Status { Ok, Missing, Failed } State = Missing;
  std::string Data;   // the content when Ok
  std::string Cause;  // when Failed: "permission denied", "is a FIFO", ...
};

// Opens without blocking and reads only a regular file (a link to one is
// fine) of at most MaxSize bytes.
FileRead ReadUserFile(const std::string& Path, std::size_t MaxSize = 16u << 20);

// Reads the whole file at Path into Out. False (Out untouched) when it is
// missing, not a regular file (after following links) or unreadable.
bool ReadWholeFile(const std::string& Path, std::string& Out);

// Replaces the file at Path by Data: a reader sees either the old or the new
// content, never a mix. A link is followed and its target replaced, so the
// link stays. The file keeps its owner, group and permissions; a new file
// gets NewFileMode and the owner of the folder it is created in. Empty on
// success, otherwise "<path>: <cause>".
std::string ReplaceFileAtomically(const std::string& Path, const std::string& Data, unsigned NewFileMode = 0644);

// Removes the file (or link) at Path; a missing one is no error. Empty on
// success, otherwise "<path>: <cause>".
std::string RemoveFile(const std::string& Path);

// Creates Dir and missing parents (mode 0700); each new folder gets the
// owner of the folder it is created in. Empty on success, else "<path>: <cause>".
std::string MakeDirectories(const std::string& Dir);

// An exclusive advisory lock (flock) on "<Path>.lock", held while the
// object lives, so that read-modify-write cycles of cooperating programs on
// Path do not interleave. Waits at most a few seconds for another holder.
class FileLock {
public:
  explicit FileLock(const std::string& Path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool Locked() const { return Fd >= 0; }
  // Why the lock could not be taken: "<lock path>: <cause>".
  const std::string& Error() const { return Why; }

private:
  int Fd = -1;
  std::string Why;
};

// The full path of an executable file named Name in a directory of $PATH;
// empty when there is none.
std::string FindOnSearchPath(const std::string& Name);

// Whether both paths name the same existing file (links followed).
bool SameFile(const std::string& A, const std::string& B);

}  // namespace plat
