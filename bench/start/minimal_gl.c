/* The floor of "start to first frame": a minimal GLX program that opens a
 * full-screen window, clears it once, swaps, writes "first-frame SECONDS"
 * (CLOCK_MONOTONIC) to stderr and ends, as the saver does with its bench
 * hook (SNOWMERE_BENCH_FIRST_FRAME). Run by start_bench.py.
 *
 * With --draw it also makes one small draw of each kind the saver's first
 * frame makes (an unlit fogged point, a lit fogged triangle, a blended pixel
 * rectangle), each the first of its kind in the context: what a driver
 * spends on its first pipelines, which a clear alone never asks for. */
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* One draw of each kind, a few pixels each, with the state the saver's
 * first frame draws them with. */
static void DrawOneOfEach(void) {
  static unsigned char pixels[16 * 8 * 4];
  glEnable(GL_FOG);
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glBegin(GL_POINTS);
  glColor3f(0.5f, 0.5f, 0.5f);
  glVertex3f(0.0f, 0.0f, -0.5f);
  glEnd();
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_NORMALIZE);
  glEnable(GL_COLOR_MATERIAL);
  glBegin(GL_TRIANGLES);
  glNormal3f(0.0f, 0.0f, 1.0f);
  glVertex3f(0.0f, 0.0f, -0.5f);
  glVertex3f(0.01f, 0.0f, -0.5f);
  glVertex3f(0.0f, 0.01f, -0.5f);
  glEnd();
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glRasterPos2i(0, 0);
  glDrawPixels(16, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

int main(int argc, char** argv) {
  const int draw = argc > 1 && strcmp(argv[1], "--draw") == 0;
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
  if (draw) DrawOneOfEach();
  glXSwapBuffers(dpy, win);
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  fprintf(stderr, "first-frame %ld.%06ld\n", (long)ts.tv_sec, ts.tv_nsec / 1000);
  return 0;
}
