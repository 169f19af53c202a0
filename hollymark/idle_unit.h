// The idle start on Wayland: swayidle starts the saver in the background
// after a timeout and ends it (snowmere --end-saver) when the user is back.
// Its command line for a compositor's configuration, and the systemd user
// unit that runs it. Plain text in and out, unit-tested on its own.
#pragma once

#include <string>
#include <vector>

namespace hm {

// The unit's file name, in the user's systemd/user folder.
extern const char kIdleUnitName[];
// The first line of a unit hollymark wrote: --undo removes only such a file.
extern const char kIdleUnitMark[];

// Default and allowed idle times, in seconds.
constexpr unsigned kDefaultIdleTimeout = 300;
constexpr unsigned kMaxIdleTimeout = 86400;

// "--timeout" values: whole seconds from 1 to kMaxIdleTimeout; false (and
// Seconds untouched) for anything else.
bool ParseTimeout(const std::string& Text, unsigned& Seconds);

// Whether Path can be written into a unit and a shell line as it is (no
// control characters, not empty).
bool WritablePath(const std::string& Path);

// One word for sh -c: as it is when it holds only characters the shell
// takes literally, else in single quotes.
std::string ShellWord(const std::string& Word);

// One word of a unit's command line: in double quotes when needed, with
// "$" and "%" written so that systemd leaves them as they are.
std::string SystemdWord(const std::string& Word);

// swayidle's arguments (without the program) for Saver after Timeout idle
// seconds.
std::vector<std::string> IdleArguments(const std::string& Saver, unsigned Timeout);

// The command line a shell (and sway's "exec") runs: Swayidle and its
// arguments.
std::string IdleCommandLine(const std::string& Swayidle, const std::string& Saver, unsigned Timeout);

// The unit: Template (the packaged unit's source) with its command line
// filled in, after kIdleUnitMark and a line on how to undo it.
std::string IdleUnitText(const std::string& Template, const std::string& Swayidle, const std::string& Saver,
                         unsigned Timeout);

}  // namespace hm
