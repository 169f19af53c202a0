// Small file services for programs that edit other programs' settings
// files: the home directory, whole-file reads, atomic replacement, program
// lookup on the search path and file identity.
#pragma once

#include <string>

namespace plat {

// The current user's home directory: $HOME when set and absolute, otherwise
// the user database's entry. Empty when neither gives one.
std::string HomeDirectory();

// Reads the whole file at Path into Out. False (Out untouched) when it is
// missing, not a regular file (after following links) or unreadable.
bool ReadWholeFile(const std::string& Path, std::string& Out);

// Replaces the file at Path by Data: a reader sees either the old or the new
// content, never a mix. A link is followed and its target replaced, so the
// link stays. The file keeps its permissions (NewFileMode for a new file).
// Empty on success, otherwise what went wrong.
std::string ReplaceFileAtomically(const std::string& Path, const std::string& Data, unsigned NewFileMode = 0644);

// The full path of an executable file named Name in a directory of $PATH;
// empty when there is none.
std::string FindOnSearchPath(const std::string& Name);

// Whether both paths name the same existing file (links followed).
bool SameFile(const std::string& A, const std::string& B);

}  // namespace plat
