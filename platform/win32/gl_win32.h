// The Win32/WGL device-context and OpenGL services (GLDisplay / GLSurface).
#pragma once

#include <memory>

#include "gl_surface.h"

namespace plat {
namespace win32 {

std::unique_ptr<GLDisplay> CreateGLDisplay();

}  // namespace win32
}  // namespace plat
