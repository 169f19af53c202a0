// OpenGL 1.1 headers (and GLU's on Windows) without windows.h: the few
// macros the Windows GL headers expect are supplied here.
#pragma once

#if defined(_WIN32)
#ifndef APIENTRY
#define APIENTRY __stdcall
#endif
#ifndef WINGDIAPI
#define WINGDIAPI __declspec(dllimport)
#endif
#ifndef CALLBACK
#define CALLBACK __stdcall
#endif
#endif

#include <GL/gl.h>
#if defined(_WIN32)
#include <GL/glu.h>
#endif
