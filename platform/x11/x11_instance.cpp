// X11 back end: the program's identity on the display and the running
// instance's window.
// Implements: WM_CLASS "Snowmere" on every window of ours; titles written as
// _NET_WM_NAME (UTF-8) and WM_NAME (STRING when ASCII, else UTF8_STRING) and
// read back from either (Latin-1 WM_NAME turned into UTF-8);
// FindTopLevelWindow over the root's children and one level below them
// (window-manager frames), counting only windows of our class; the one
// screen saver of a display as a lock named after the display (the lock
// files the Wayland back end keeps too).
// Lacks: a search deeper than one frame level.
// Depends on: Xlib, posix/instance_lock.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "instance_lock.h"
#include "x11_private.h"

namespace plat {
namespace x11 {

WindowId X11Application::FindTopLevelWindow(const std::string& Title) {
  // Children of the root, and one level below them for window managers
  // that put each client into a frame of their own.
  Window r = 0, p = 0, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(Dpy, Root, &r, &p, &kids, &n)) return 0;
  WindowId found = 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    std::string name;
    if (WindowTitle(kids[i], name)) {
      if (name == Title && IsOurs(kids[i])) found = kids[i];
      continue;
    }
    Window r2 = 0, p2 = 0, *sub = nullptr;
    unsigned m = 0;
    if (XQueryTree(Dpy, kids[i], &r2, &p2, &sub, &m)) {
      for (unsigned j = 0; j < m && !found; ++j)
        if (WindowTitle(sub[j], name) && name == Title && IsOurs(sub[j])) found = sub[j];
      if (sub) XFree(sub);
    }
  }
  if (kids) XFree(kids);
  return found;
}

bool X11Application::ClaimSaver() {
  if (SaverLock >= 0) return true;
  std::string why;
  std::string dir = posix::LockDir(std::string(), std::string(), why);
  // Without XDG_RUNTIME_DIR: a directory of this user's own in /tmp.
  if (dir.empty()) {
    dir = posix::PrivateTempDir();
    if (dir.empty()) why += ", and no private directory can be made for it in the temporary directory";
  }
  if (dir.empty()) {
    std::fprintf(stderr, "snowmere: no saver lock can be kept (%s): another saver would go unnoticed\n",
                 why.c_str());
    return true;
  }
  const int fd = posix::ClaimLock(posix::LockFileName(dir, posix::XDisplayKey(DisplayString(Dpy)), "saver"));
  if (fd == -1) return false;
  // No lock to be had (-2): nothing tells of another saver.
  if (fd >= 0) SaverLock = fd;
  return true;
}

bool X11Application::IsOurs(Window W) {
  XClassHint ch{};
  if (!XGetClassHint(Dpy, W, &ch)) return false;
  const bool ours = ch.res_class && std::strcmp(ch.res_class, ClassName) == 0;
  if (ch.res_name) XFree(ch.res_name);
  if (ch.res_class) XFree(ch.res_class);
  return ours;
}

void X11Application::SetOurClass(::Display* D, Window W) {
  XClassHint ch{const_cast<char*>("snowmere"), const_cast<char*>(ClassName)};
  XSetClassHint(D, W, &ch);
}

bool X11Application::WindowTitle(Window W, std::string& Out) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(Dpy, W, NetWmName, 0, 4096, False, Utf8String, &type, &format, &count, &after, &data) ==
          Success &&
      data && type == Utf8String && format == 8) {
    Out.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
    return true;
  }
  if (data) XFree(data);
  XTextProperty tp{};
  if (XGetWMName(Dpy, W, &tp) && tp.value) {
    if (tp.encoding == XA_STRING) {
      // Latin-1 to UTF-8.
      Out.clear();
      for (unsigned long i = 0; i < tp.nitems; ++i) {
        unsigned char c = tp.value[i];
        if (c < 0x80) {
          Out += static_cast<char>(c);
        } else {
          Out += static_cast<char>(0xC0 | (c >> 6));
          Out += static_cast<char>(0x80 | (c & 0x3F));
        }
      }
    } else {
      Out.assign(reinterpret_cast<char*>(tp.value), tp.nitems);
    }
    XFree(tp.value);
    return true;
  }
  return false;
}

void X11Application::SetWindowTitle(Window W, const std::string& Utf8) {
  XChangeProperty(Dpy, W, NetWmName, Utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(Utf8.data()), static_cast<int>(Utf8.size()));
  bool ascii = std::all_of(Utf8.begin(), Utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // WM_NAME: plain STRING when it is ASCII, otherwise UTF8_STRING as most
  // clients of today read it.
  XChangeProperty(Dpy, W, XA_WM_NAME, ascii ? XA_STRING : Utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(Utf8.data()), static_cast<int>(Utf8.size()));
}

}  // namespace x11
}  // namespace plat
