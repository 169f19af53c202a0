// A stand-in for a program that hosts the saver in a window of its own (the
// display settings' preview, the XScreenSaver daemon): creates and maps a
// window, prints its id, then obeys commands read from standard input:
// "unmap", "map", "destroy", "resize W H", "quit". Its background is black,
// so any light in it was drawn by the saver.
// Usage: host_window [W H [TITLE CLASS]]; a title and class make it stand
// for another program's window of that title.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  int w = argc > 1 ? std::atoi(argv[1]) : 320;
  int h = argc > 2 ? std::atoi(argv[2]) : 240;
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "host_window: no display\n");
    return 1;
  }
  int s = DefaultScreen(d);
  Window win = XCreateSimpleWindow(d, RootWindow(d, s), 10, 10, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                   0, BlackPixel(d, s), BlackPixel(d, s));
  XStoreName(d, win, argc > 3 ? argv[3] : "host window");
  if (argc > 4) {
    XClassHint ch{argv[4], argv[4]};
    XSetClassHint(d, win, &ch);
  }
  XSelectInput(d, win, StructureNotifyMask);
  XMapWindow(d, win);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == MapNotify) break;
  }
  std::printf("%lu\n", static_cast<unsigned long>(win));
  std::fflush(stdout);
  char line[64];
  while (std::fgets(line, sizeof line, stdin)) {
    std::string cmd(line, std::strcspn(line, "\r\n"));
    if (cmd == "unmap") XUnmapWindow(d, win);
    if (cmd == "map") XMapWindow(d, win);
    if (cmd == "destroy") XDestroyWindow(d, win);
    unsigned rw = 0, rh = 0;
    if (std::sscanf(cmd.c_str(), "resize %u %u", &rw, &rh) == 2) XResizeWindow(d, win, rw, rh);
    XSync(d, False);
    std::printf("ok %s\n", cmd.c_str());
    std::fflush(stdout);
    if (cmd == "quit") break;
  }
  XCloseDisplay(d);
  return 0;
}
