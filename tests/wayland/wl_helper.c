/* A small Wayland client for the end-to-end tests.
 *
 *   wl_helper pointer   holds a virtual pointer until killed, so that the seat
 *                       has a pointer (a headless compositor has no input
 *                       device) and the compositor's own cursor commands reach
 *                       clients. Prints "ready" once it exists.
 *   wl_helper window    an ordinary 400x300 magenta window titled "wl_helper";
 *                       prints "ready" once shown, then one line per input it
 *                       gets ("button", "key", "motion").
 */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>

#include "wlr-virtual-pointer-protocol.h"
#include "xdg-shell-protocol.h"

/* These are set by global() during main's first roundtrip. Any left null means the compositor did
   not advertise that interface. */
static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct wl_seat* seat;
static struct xdg_wm_base* wm_base;
static struct zwlr_virtual_pointer_manager_v1* vpointer_manager;
/* Set by surface_configure. run_window waits for it, because xdg-shell requires the first
   configure to be acked before a buffer is attached. */
static int configured;

/* Binds each known interface at version 1, which is why the listener tables below leave later
   slots NULL. Only the first seat is bound, so a later seat does not replace it. */
static void global(void* d, struct wl_registry* r, uint32_t name, const char* iface, uint32_t version) {
  (void)d, (void)version;
  if (!strcmp(iface, wl_compositor_interface.name))
    compositor = wl_registry_bind(r, name, &wl_compositor_interface, 1);
  else if (!strcmp(iface, wl_shm_interface.name))
    shm = wl_registry_bind(r, name, &wl_shm_interface, 1);
  else if (!strcmp(iface, wl_seat_interface.name) && !seat)
    seat = wl_registry_bind(r, name, &wl_seat_interface, 1);
  else if (!strcmp(iface, xdg_wm_base_interface.name))
    wm_base = wl_registry_bind(r, name, &xdg_wm_base_interface, 1);
  else if (!strcmp(iface, zwlr_virtual_pointer_manager_v1_interface.name))
    vpointer_manager = wl_registry_bind(r, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
}
/* Removed globals are ignored; objects already bound are kept. */
static void global_remove(void* d, struct wl_registry* r, uint32_t name) { (void)d, (void)r, (void)name; }
static const struct wl_registry_listener registry_listener = {global, global_remove};

/* Answers the compositor's liveness ping so the window is not treated as unresponsive. */
static void ping(void* d, struct xdg_wm_base* b, uint32_t serial) {
  (void)d;
  xdg_wm_base_pong(b, serial);
}
static const struct xdg_wm_base_listener wm_base_listener = {ping};

/* Acks every configure and marks the surface ready. Suggested sizes are ignored, so the buffer
   stays 400x300. */
static void surface_configure(void* d, struct xdg_surface* s, uint32_t serial) {
  (void)d;
  xdg_surface_ack_configure(s, serial);
  configured = 1;
}
static const struct xdg_surface_listener surface_listener = {surface_configure};

/* Flushes at once because stdout is block-buffered when piped, and the test reads each line as it
   comes. */
static void say(const char* what) {
  printf("%s\n", what);
  fflush(stdout);
}

static void p_enter(void* d, struct wl_pointer* p, uint32_t s, struct wl_surface* f, wl_fixed_t x, wl_fixed_t y) {
  (void)d, (void)p, (void)s, (void)f, (void)x, (void)y;
}
static void p_leave(void* d, struct wl_pointer* p, uint32_t s, struct wl_surface* f) { (void)d, (void)p, (void)s, (void)f; }
/* Prints one line for every motion event, so a single movement can give several lines. */
static void p_motion(void* d, struct wl_pointer* p, uint32_t t, wl_fixed_t x, wl_fixed_t y) {
  (void)d, (void)p, (void)t, (void)x, (void)y;
  say("motion");
}
/* Only presses print, so one click gives one "button" line. */
static void p_button(void* d, struct wl_pointer* p, uint32_t s, uint32_t t, uint32_t b, uint32_t st) {
  (void)d, (void)p, (void)s, (void)t, (void)b;
  if (st == WL_POINTER_BUTTON_STATE_PRESSED) say("button");
}
static void p_axis(void* d, struct wl_pointer* p, uint32_t t, uint32_t a, wl_fixed_t v) { (void)d, (void)p, (void)t, (void)a, (void)v; }
/* The trailing slots cover events that a seat bound at version 1 is never sent, so they stay NULL. */
static const struct wl_pointer_listener pointer_listener = {p_enter, p_leave, p_motion, p_button, p_axis,
                                                           NULL, NULL, NULL, NULL, NULL};  /* seat version 1 */

/* The keymap is not used, but its descriptor is closed so each keymap event does not leave one
   open. */
static void k_keymap(void* d, struct wl_keyboard* k, uint32_t f, int32_t fd, uint32_t size) {
  (void)d, (void)k, (void)f, (void)size;
  close(fd);
}
static void k_enter(void* d, struct wl_keyboard* k, uint32_t s, struct wl_surface* f, struct wl_array* a) {
  (void)d, (void)k, (void)s, (void)f, (void)a;
}
static void k_leave(void* d, struct wl_keyboard* k, uint32_t s, struct wl_surface* f) { (void)d, (void)k, (void)s, (void)f; }
static void k_key(void* d, struct wl_keyboard* k, uint32_t s, uint32_t t, uint32_t key, uint32_t st) {
  (void)d, (void)k, (void)s, (void)t, (void)key;
  if (st == WL_KEYBOARD_KEY_STATE_PRESSED) say("key");
}
static void k_mods(void* d, struct wl_keyboard* k, uint32_t s, uint32_t a, uint32_t b, uint32_t c, uint32_t g) {
  (void)d, (void)k, (void)s, (void)a, (void)b, (void)c, (void)g;
}
static const struct wl_keyboard_listener keyboard_listener = {k_keymap, k_enter, k_leave, k_key, k_mods,
                                                             NULL};  /* seat version 1 */

/* Capabilities can be announced more than once. The static pointers make sure each device is
   requested and given a listener only once. */
static void caps(void* d, struct wl_seat* s, uint32_t c) {
  static struct wl_pointer* pointer;
  static struct wl_keyboard* keyboard;
  (void)d;
  if ((c & WL_SEAT_CAPABILITY_POINTER) && !pointer) {
    pointer = wl_seat_get_pointer(s);
    wl_pointer_add_listener(pointer, &pointer_listener, NULL);
  }
  if ((c & WL_SEAT_CAPABILITY_KEYBOARD) && !keyboard) {
    keyboard = wl_seat_get_keyboard(s);
    wl_keyboard_add_listener(keyboard, &keyboard_listener, NULL);
  }
}
static void seat_name(void* d, struct wl_seat* s, const char* n) { (void)d, (void)s, (void)n; }
static const struct wl_seat_listener seat_listener = {caps, seat_name};

/* Creates the virtual pointer without keeping its handle; it lives until the process ends. The
   roundtrip makes sure the compositor has processed the creation before "ready" is printed. */
static int run_pointer(struct wl_display* dpy) {
  if (!vpointer_manager || !seat) {
    fprintf(stderr, "wl_helper: the compositor offers no virtual pointer\n");
    return 1;
  }
  zwlr_virtual_pointer_manager_v1_create_virtual_pointer(vpointer_manager, seat);
  wl_display_roundtrip(dpy);
  say("ready");
  /* Dispatches until the connection fails, which is when the process is killed or the compositor
     goes away. */
  while (wl_display_dispatch(dpy) >= 0) {
  }
  return 0;
}

/* Order: listeners, surface, xdg role and title, a commit with no buffer to ask for the first
   configure, a wait for it, then the shared-memory buffer. */
static int run_window(struct wl_display* dpy) {
  const int w = 400, h = 300, stride = w * 4;
  if (!wm_base || !shm) return 1;
  xdg_wm_base_add_listener(wm_base, &wm_base_listener, NULL);
  if (seat) wl_seat_add_listener(seat, &seat_listener, NULL);
  struct wl_surface* surface = wl_compositor_create_surface(compositor);
  struct xdg_surface* xs = xdg_wm_base_get_xdg_surface(wm_base, surface);
  xdg_surface_add_listener(xs, &surface_listener, NULL);
  struct xdg_toplevel* top = xdg_surface_get_toplevel(xs);
  xdg_toplevel_set_title(top, "wl_helper");
  xdg_toplevel_set_app_id(top, "wl_helper");
  /* This commit has no buffer attached; it only asks the compositor for the first configure. */
  wl_surface_commit(surface);
  while (!configured && wl_display_dispatch(dpy) >= 0) {
  }
  /* An anonymous memory file backs the pool: stride 1600 times 300 rows is 480000 bytes. */
  int fd = memfd_create("wl_helper", 0);
  if (fd < 0 || ftruncate(fd, stride * h) != 0) return 1;
  uint32_t* px = mmap(NULL, (size_t)stride * h, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (px == MAP_FAILED) return 1;
  /* In XRGB8888 the top byte is ignored and the rest is red ff, green 00, blue ff, which is the
     magenta the usage text describes. */
  for (int i = 0; i < w * h; ++i) px[i] = 0xffff00ff;
  struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, stride * h);
  struct wl_buffer* buf = wl_shm_pool_create_buffer(pool, 0, w, h, stride, WL_SHM_FORMAT_XRGB8888);
  wl_surface_attach(surface, buf, 0, 0);
  wl_surface_damage(surface, 0, 0, w, h);
  wl_surface_commit(surface);
  /* The roundtrip ensures the compositor has the buffer commit before the test is told "ready". */
  wl_display_roundtrip(dpy);
  say("ready");
  while (wl_display_dispatch(dpy) >= 0) {
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: wl_helper pointer|window\n");
    return 2;
  }
  /* NULL connects to the display that libwayland picks from the environment. */
  struct wl_display* dpy = wl_display_connect(NULL);
  if (!dpy) {
    fprintf(stderr, "wl_helper: no compositor\n");
    return 1;
  }
  struct wl_registry* reg = wl_display_get_registry(dpy);
  wl_registry_add_listener(reg, &registry_listener, NULL);
  /* Waits until every advertised global has been announced and bound before choosing a mode. */
  wl_display_roundtrip(dpy);
  if (!strcmp(argv[1], "pointer")) return run_pointer(dpy);
  if (!strcmp(argv[1], "window")) return run_window(dpy);
  /* An unknown mode exits with 2, the same as a usage error. */
  return 2;
}
