// Finding the installed saver and starting programs.
#pragma once

#include <string>

namespace plat {

// The directory the saver is installed in (where Windows keeps screen
// savers, its Windows directory). On POSIX: $SNOWMERE_DIR when set and not
// empty, made absolute, otherwise the directory holding the running
// executable. No trailing separator; empty when it cannot be found.
std::string SaverDirectory();

// Whether a regular file (or a link to one) exists at Path.
bool FileExists(const std::string& Path);

// Starts the program at Path with no arguments, shown normally. Path is the
// program itself, never a command line: no shell, no word splitting. The
// program is detached (its own session) and outlives the caller. False when
// it could not be started.
bool StartProgram(const std::string& Path);

}  // namespace plat
