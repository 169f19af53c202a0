// Wayland back end: a wallpaper's backdrop. Starting OpenGL can take a second
// or more (a software renderer loads and compiles much), and a lock screen
// that runs the wallpaper behind its lock surfaces waits only a short while
// for a background surface on each output. So before OpenGL starts, each
// output gets a black background layer surface of its own, naming it; they
// go once the form's own surfaces are up.
// Lacks: outputs that come before the form do not get one (the form covers them).
// Depends on: wayland-client, the wlr-layer-shell protocol code, memfd.
#include <sys/mman.h>
#include <unistd.h>

#include "wl_private.h"

namespace plat {
namespace wayland {

struct Backdrop {
  WlApplication* App = nullptr;
  wl_surface* Surf = nullptr;
  zwlr_layer_surface_v1* Layer = nullptr;
  wl_buffer* Black = nullptr;
  int Scale = 1;
};

namespace {

void BackdropRelease(void*, wl_buffer*) {}
const wl_buffer_listener BackdropBufferListener = {BackdropRelease};

void Destroy(Backdrop* B) {
  if (B->Layer) zwlr_layer_surface_v1_destroy(B->Layer);
  if (B->Surf) wl_surface_destroy(B->Surf);
  if (B->Black) wl_buffer_destroy(B->Black);
  delete B;
}

void BackdropConfigure(void* D, zwlr_layer_surface_v1* L, std::uint32_t Serial, std::uint32_t W, std::uint32_t H) {
  auto* b = static_cast<Backdrop*>(D);
  zwlr_layer_surface_v1_ack_configure(L, Serial);
  if (b->Black || W == 0 || H == 0) return;
  const int w = static_cast<int>(W) * b->Scale, h = static_cast<int>(H) * b->Scale, stride = w * 4;
  const size_t size = static_cast<size_t>(stride) * static_cast<size_t>(h);
  int fd = memfd_create("snowmere-backdrop", MFD_CLOEXEC);
  if (fd < 0) return;
  if (ftruncate(fd, static_cast<off_t>(size)) == 0) {
    wl_shm_pool* pool = wl_shm_create_pool(b->App->Shm, fd, static_cast<int32_t>(size));
    b->Black = wl_shm_pool_create_buffer(pool, 0, w, h, stride, WL_SHM_FORMAT_XRGB8888);
    wl_buffer_add_listener(b->Black, &BackdropBufferListener, nullptr);
    wl_shm_pool_destroy(pool);
    wl_surface_attach(b->Surf, b->Black, 0, 0);
    wl_surface_damage(b->Surf, 0, 0, static_cast<int32_t>(W), static_cast<int32_t>(H));
    wl_surface_commit(b->Surf);
  }
  close(fd);
}
void BackdropClosed(void* D, zwlr_layer_surface_v1*) {
  auto* b = static_cast<Backdrop*>(D);
  auto& all = b->App->Backdrops;
  all.erase(std::remove(all.begin(), all.end(), b), all.end());
  Destroy(b);
}
const zwlr_layer_surface_v1_listener BackdropListener = {BackdropConfigure, BackdropClosed};

}  // namespace

void WlApplication::ShowBackdrops() {
  if (!LayerShell) return;
  for (Output* o : Outputs) {
    if (!o->Announced) continue;
    auto* b = new Backdrop;
    b->App = this;
    b->Scale = o->Scale;
    b->Surf = wl_compositor_create_surface(Compositor);
    wl_surface_set_buffer_scale(b->Surf, b->Scale);
    b->Layer = zwlr_layer_shell_v1_get_layer_surface(LayerShell, b->Surf, o->Wl, ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND,
                                                     "snowmere");
    zwlr_layer_surface_v1_add_listener(b->Layer, &BackdropListener, b);
    zwlr_layer_surface_v1_set_anchor(b->Layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                   ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                   ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_exclusive_zone(b->Layer, -1);
    wl_region* none = wl_compositor_create_region(Compositor);
    wl_surface_set_input_region(b->Surf, none);
    wl_region_destroy(none);
    wl_surface_commit(b->Surf);
    Backdrops.push_back(b);
  }
}

void WlApplication::DropBackdrops() {
  for (Backdrop* b : Backdrops) Destroy(b);
  Backdrops.clear();
}

}  // namespace wayland
}  // namespace plat
