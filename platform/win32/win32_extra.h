// Services only the Windows build uses.
#pragma once

#include <string>

namespace plat {
namespace win32 {

// Asks Windows to destroy the top-level window titled Title, if there is one.
// Windows refuses this for another process's window; nothing depends on it.
void DestroyTopLevelWindow(const std::string& Title);

}  // namespace win32
}  // namespace plat
