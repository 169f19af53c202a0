/* The floor of "start to first frame": a minimal GLX program that opens a
 * full-screen window, clears it once, swaps, writes "first-frame SECONDS"
 * (CLOCK_MONOTONIC) to stderr and ends, as the saver does with its bench
 * hook (SNOWMERE_BENCH_FIRST_FRAME). Run by start_bench.py. */
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

int main(void) {
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "minimal_gl: no X display\n");
    return 1;
  }
  int attrs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                 GLX_DEPTH_SIZE, 24, None};
  int screen = DefaultScreen(dpy);
  XVisualInfo* vi = glXChooseVisual(dpy, screen, attrs);
  if (!vi) {
    fprintf(stderr, "minimal_gl: no double-buffered RGBA visual\n");
    return 1;
  }
  Window root = RootWindow(dpy, screen);
  XSetWindowAttributes swa;
  swa.colormap = XCreateColormap(dpy, root, vi->visual, AllocNone);
  swa.event_mask = StructureNotifyMask;
  swa.override_redirect = True;
  Window win = XCreateWindow(dpy, root, 0, 0, (unsigned)DisplayWidth(dpy, screen), (unsigned)DisplayHeight(dpy, screen),
                             0, vi->depth, InputOutput, vi->visual, CWColormap | CWEventMask | CWOverrideRedirect, &swa);
  GLXContext ctx = glXCreateContext(dpy, vi, NULL, True);
  if (!ctx) {
    fprintf(stderr, "minimal_gl: no GL context\n");
    return 1;
  }
  XMapWindow(dpy, win);
  XEvent e;
  do XNextEvent(dpy, &e);
  while (e.type != MapNotify);
  glXMakeCurrent(dpy, win, ctx);
  glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glXSwapBuffers(dpy, win);
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  fprintf(stderr, "first-frame %ld.%06ld\n", (long)ts.tv_sec, ts.tv_nsec / 1000);
  return 0;
}
