// Services only the Windows build uses.
#pragma once

#include <string>

namespace plat {
namespace win32 {

// Asks Windows to destroy the top-level window titled Title, if there is one
// of our own window class. Windows refuses this for another process's window;
// nothing depends on it.
void DestroyTopLevelWindow(const std::string& Title);

// Switches the screen saver on for the current user (stored and announced to
// running programs). False when Windows refuses.
bool SetScreenSaverActive();

// The folder the running program's executable lies in (no trailing
// backslash); empty when Windows cannot say.
std::string ExecutableDirectory();

}  // namespace win32
}  // namespace plat
