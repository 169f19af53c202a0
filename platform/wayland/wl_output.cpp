// Wayland back end: outputs. Each wl_output, with xdg-output's logical
// position and size where the compositor offers them, is a monitor of
// Monitors(); an output that comes, changes scale or goes updates the views of
// a maximized form (each view's surface stays on its own output and goes with
// it) and tells the form. The current mode's refresh rate is RefreshRate()'s
// (frames themselves follow frame callbacks).
// Depends on: wayland-client, the xdg-output protocol code, wl_surface.cpp
// (views).
#include "wl_private.h"

namespace plat {
namespace wayland {
namespace {

void OutGeometry(void* D, wl_output*, int32_t X, int32_t Y, int32_t, int32_t, int32_t, const char*, const char*,
                 int32_t) {
  auto* o = static_cast<Output*>(D);
  if (o->LogicalW == 0) {  // xdg-output's position wins when there is one
    o->X = X;
    o->Y = Y;
  }
}
void OutMode(void* D, wl_output*, std::uint32_t Flags, int32_t W, int32_t H, int32_t Refresh) {
  auto* o = static_cast<Output*>(D);
  if (Flags & WL_OUTPUT_MODE_CURRENT) {
    o->ModeW = W;
    o->ModeH = H;
    // A rate no display has (0 for "unknown" among them) is not believed.
    o->RefreshMHz = Refresh >= 10000 && Refresh <= 1000000 ? Refresh : 0;
  }
}
void OutDone(void* D, wl_output*) {
  auto* o = static_cast<Output*>(D);
  o->App->OutputDone(*o);
}
void OutScale(void* D, wl_output*, int32_t F) { static_cast<Output*>(D)->Scale = std::max(1, F); }
void OutName(void* D, wl_output*, const char* N) { static_cast<Output*>(D)->Name = N ? N : ""; }
void OutDescription(void*, wl_output*, const char*) {}

}  // namespace

const wl_output_listener OutputListener = {OutGeometry, OutMode, OutDone, OutScale, OutName, OutDescription};

namespace {

void XdgOutPosition(void* D, zxdg_output_v1*, int32_t X, int32_t Y) {
  auto* o = static_cast<Output*>(D);
  o->X = X;
  o->Y = Y;
}
void XdgOutSize(void* D, zxdg_output_v1*, int32_t W, int32_t H) {
  auto* o = static_cast<Output*>(D);
  o->LogicalW = W;
  o->LogicalH = H;
}
void XdgOutDone(void*, zxdg_output_v1*) {}
void XdgOutName(void* D, zxdg_output_v1*, const char* N) {
  auto* o = static_cast<Output*>(D);
  if (o->Name.empty() && N) o->Name = N;
}
void XdgOutDescription(void*, zxdg_output_v1*, const char*) {}

}  // namespace

const zxdg_output_v1_listener XdgOutputListener = {XdgOutPosition, XdgOutSize, XdgOutDone, XdgOutName,
                                                   XdgOutDescription};

std::vector<MonitorInfo> WlApplication::Monitors() {
  std::vector<MonitorInfo> list;
  if (!MainForm || !MainForm->Style.Maximized) return list;
  for (View* v : MainForm->Views) {
    if (!v->Out) continue;
    MonitorInfo m;
    // The output's place on the desktop, its size in the pixels of its own
    // surface (logical size times its buffer scale): a view covering that
    // surface is as large as the surface's buffer.
    const int w = v->Configured ? v->PixelW() : v->Out->Width() * v->Out->Scale;
    const int h = v->Configured ? v->PixelH() : v->Out->Height() * v->Out->Scale;
    m.Bounds = Rect{v->Out->X, v->Out->Y, v->Out->X + w, v->Out->Y + h};
    m.Scale = v->Out->Scale;
    m.Primary = v->Id == MainForm->MainId;
    // The main form's own surface is "the form's window" (0); every other
    // output's surface is named.
    m.Surface = m.Primary ? 0 : v->Id;
    m.Name = v->Out->Name;
    if (m.Primary)
      list.insert(list.begin(), m);
    else
      list.push_back(m);
  }
  return list;
}

void WlApplication::OutputDone(Output& O) {
  if (O.Announced) {
    // Moved, resized or rescaled.
    for (WlForm* f : Forms)
      for (View* v : f->Views)
        if (v->Out == &O && v->Surf && v->Scale != O.Scale) {
          v->Scale = O.Scale;
          wl_surface_set_buffer_scale(v->Surf, v->Scale);
          Configured(*v, v->W, v->H);
        }
    if (MainForm) MainForm->Events.MonitorsChanged();
    PowerMaybeChanged();
    return;
  }
  O.Announced = true;
  if (!MainForm || !MainForm->Style.Maximized) {
    PowerMaybeChanged();
    return;
  }
  // A new output: the form's view whose output went away takes it, or a new view.
  View* spare = nullptr;
  for (View* v : MainForm->Views)
    if (!v->Attached()) spare = v;
  if (spare)
    AttachView(*spare, &O);
  else
    NewView(*MainForm, &O);
  MainForm->Events.MonitorsChanged();
  PowerMaybeChanged();
}

void WlApplication::OutputGone(Output* O) {
  for (WlForm* f : Forms) {
    std::vector<View*> on;
    for (View* v : f->Views)
      if (v->Out == O) on.push_back(v);
    // Its surface goes with it: one left to the compositor would be moved
    // onto another output, over that output's own view. The main window
    // keeps its id (the form's window) and takes the next output to come.
    for (View* v : on) {
      if (v->Id == f->MainId)
        DetachView(*v);
      else
        DestroyView(v);
    }
    // A compositor may show the gone output's (now empty) workspace on an
    // output that remains, over the view there: each full-screen window asks
    // again for its own output.
    if (!on.empty() && f->Style.Maximized && f->Style.Borderless)
      for (View* v : f->Views)
        if (v->Top && v->Out) xdg_toplevel_set_fullscreen(v->Top, v->Out->Wl);
  }
  for (Toplevel* t : Toplevels) t->On.erase(std::remove(t->On.begin(), t->On.end(), O->Wl), t->On.end());
  UnwatchPower(*O);
  if (O->Xdg) zxdg_output_v1_destroy(O->Xdg);
  wl_output_release(O->Wl);
  Outputs.erase(std::remove(Outputs.begin(), Outputs.end(), O), Outputs.end());
  delete O;
  if (MainForm) MainForm->Events.MonitorsChanged();
  PowerMaybeChanged();
}

}  // namespace wayland
}  // namespace plat
