// The Win32/WGL device-context and OpenGL services (GLDisplay / GLSurface).
#pragma once

#include <memory>

#include "gl_surface.h"

namespace plat {
namespace win32 {

std::unique_ptr<GLDisplay> CreateGLDisplay();

}  // namespace win32
}  // namespace plat

struct tagPIXELFORMATDESCRIPTOR;

namespace plat {
namespace win32 {

// The PIXELFORMATDESCRIPTOR ChoosePixelFormat and SetPixelFormat are given for
// a request: drawing to a window, OpenGL, RGBA in the main plane.
tagPIXELFORMATDESCRIPTOR NativePixelFormat(const PixelFormatRequest& Request);

}  // namespace win32
}  // namespace plat
