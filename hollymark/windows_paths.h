// hollymark on Windows: where it looks for the saver, the message when the
// saver is nowhere, and the group policies that stop it.
#pragma once

#include <string>
#include <vector>

namespace hm {

// The places the saver may be, in order: the Windows directory (a
// per-machine install, and where the display settings list savers), then
// the folder hollymark.exe runs from (a per-user install puts both there).
// A folder that is the same as an earlier one (compared as Windows does,
// ignoring case and slash direction) is left out.
std::vector<std::string> SaverCandidates(const std::string& WindowsDir, const std::string& OwnDir);

// The first candidate that exists; empty when none does.
std::string FindSaver(const std::vector<std::string>& Candidates);

// "ScreenSaver "PATH" not located" for the paths tried, one after the
// other, then the advice to re-install.
std::string NotLocatedMessage(const std::vector<std::string>& Tried);

// Why a group policy makes Saver's choice useless: it imposes another
// screen saver, or switches the screen saver off. Empty when none does.
std::string PolicyObstacle(const std::string& Saver);

bool SameWindowsPath(const std::string& A, const std::string& B);

}  // namespace hm
