/* A bare Wayland display for the end-to-end tests: it offers wl_compositor and
 * wl_shm and nothing else (no shell of any kind, no seat, no output), so a
 * client can be shown what a compositor without a layer shell or xdg-shell
 * looks like. Requests on the objects are not served: the clients under test
 * must give up before they make any.
 *
 *   bare_compositor SOCKET   listens on $XDG_RUNTIME_DIR/SOCKET, prints
 *                            "ready", runs until killed.
 */
#include <stdio.h>

#include <wayland-server.h>

static void bind_any(struct wl_client* client, void* data, uint32_t version, uint32_t id) {
  const struct wl_interface* iface = data;
  struct wl_resource* r = wl_resource_create(client, iface, (int)version, id);
  if (!r) wl_client_post_no_memory(client);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: bare_compositor SOCKET\n");
    return 2;
  }
  struct wl_display* d = wl_display_create();
  if (!d || wl_display_add_socket(d, argv[1]) != 0) {
    fprintf(stderr, "bare_compositor: cannot listen on %s\n", argv[1]);
    return 1;
  }
  wl_global_create(d, &wl_compositor_interface, 4, (void*)&wl_compositor_interface, bind_any);
  wl_global_create(d, &wl_shm_interface, 1, (void*)&wl_shm_interface, bind_any);
  printf("ready\n");
  fflush(stdout);
  wl_display_run(d);
  wl_display_destroy(d);
  return 0;
}
