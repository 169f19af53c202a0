// Finding the installed saver and starting programs.
#pragma once

#include <string>
#include <vector>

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

#ifndef _WIN32
// Runs the program Args[0] (looked up on the search path unless it has a
// slash) with the arguments Args, without a shell, and waits for it. Its
// standard input is /dev/null; its standard output goes to Output when
// given (else it is the caller's), its standard error is the caller's. The
// exit status; -1 when it could not be started or was ended by a signal.
int RunProgram(const std::vector<std::string>& Args, std::string* Output = nullptr);
#endif

}  // namespace plat
