// Wayland back end: who can see a form, and the refresh rate. A view is
// unseen when its output is switched off (wlr-output-power-management, where
// the compositor offers it) or, for a background (wallpaper) surface, when
// the window that has the focus on its output is full-screen or maximized
// (wlr-foreign-toplevel-management, where offered). A form is seen while
// any of its views is. The answers start being watched when CanBeSeen is
// asked; their changes, and those of the refresh rate, come to the main form
// as PowerChanged.
// Under sway, tiled windows filling the shown workspace cover it too
// (wl_sway.cpp: foreign-toplevel tells neither a window's place nor whether
// it tiles or floats, and sway keeps sending frame callbacks there).
// Lacks: other compositors' tiled windows; windows of other programs
// covering an ordinary window or a full-screen surface (only output power
// counts there). Where frame callbacks stop for a covered or switched-off
// surface, nothing is drawn anyway (wl_loop.cpp).
// Depends on: wayland-client, the foreign-toplevel and output-power protocol
// code, wl_output.cpp (outputs, their modes), wl_sway.cpp.
#include <cstring>

#include "wl_private.h"

namespace plat {
namespace wayland {
namespace {

void PowerMode(void* D, zwlr_output_power_v1*, std::uint32_t Mode) {
  auto* o = static_cast<Output*>(D);
  o->PowerOn = Mode != ZWLR_OUTPUT_POWER_V1_MODE_OFF;
  o->App->PowerMaybeChanged();
}
void PowerFailed(void* D, zwlr_output_power_v1*) {
  // No longer valid (the output is gone, or its power cannot be told): on,
  // as far as we can tell.
  auto* o = static_cast<Output*>(D);
  o->App->UnwatchPower(*o);
  o->PowerOn = true;
  o->App->PowerMaybeChanged();
}
const zwlr_output_power_v1_listener PowerListener = {PowerMode, PowerFailed};

Toplevel* TopOf(void* D) { return static_cast<Toplevel*>(D); }

void TopTitle(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
void TopAppId(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
void TopOutputEnter(void* D, zwlr_foreign_toplevel_handle_v1*, wl_output* O) {
  Toplevel* t = TopOf(D);
  if (O && std::find(t->On.begin(), t->On.end(), O) == t->On.end()) t->On.push_back(O);
}
void TopOutputLeave(void* D, zwlr_foreign_toplevel_handle_v1*, wl_output* O) {
  Toplevel* t = TopOf(D);
  t->On.erase(std::remove(t->On.begin(), t->On.end(), O), t->On.end());
}
void TopState(void* D, zwlr_foreign_toplevel_handle_v1*, wl_array* States) {
  Toplevel* t = TopOf(D);
  t->Fullscreen = t->Maximized = t->Minimized = t->Activated = false;
  const size_t n = States ? States->size / sizeof(std::uint32_t) : 0;
  for (size_t i = 0; i < n; ++i) {
    std::uint32_t s = 0;
    std::memcpy(&s, static_cast<const char*>(States->data) + i * sizeof s, sizeof s);
    if (s == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_FULLSCREEN) t->Fullscreen = true;
    if (s == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MAXIMIZED) t->Maximized = true;
    if (s == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED) t->Minimized = true;
    if (s == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) t->Activated = true;
  }
}
void TopDone(void* D, zwlr_foreign_toplevel_handle_v1*) { TopOf(D)->App->PowerMaybeChanged(); }
void TopClosed(void* D, zwlr_foreign_toplevel_handle_v1*) { TopOf(D)->App->ToplevelGone(TopOf(D)); }
void TopParent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}
const zwlr_foreign_toplevel_handle_v1_listener TopListener = {TopTitle, TopAppId, TopOutputEnter, TopOutputLeave,
                                                              TopState,  TopDone,  TopClosed,      TopParent};

void ManagerToplevel(void* D, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* H) {
  AppOf(D).NewToplevel(H);
}
void ManagerFinished(void* D, zwlr_foreign_toplevel_manager_v1* M) {
  WlApplication& a = AppOf(D);
  if (a.ToplevelManager == M) a.ToplevelManager = nullptr;
  zwlr_foreign_toplevel_manager_v1_destroy(M);
}

}  // namespace

const zwlr_foreign_toplevel_manager_v1_listener ToplevelManagerListener = {ManagerToplevel, ManagerFinished};

void WlApplication::WatchPower(Output& O) {
  if (!PowerManager || O.Power) return;
  O.Power = zwlr_output_power_manager_v1_get_output_power(PowerManager, O.Wl);
  zwlr_output_power_v1_add_listener(O.Power, &PowerListener, &O);
}

void WlApplication::UnwatchPower(Output& O) {
  if (O.Power) zwlr_output_power_v1_destroy(O.Power);
  O.Power = nullptr;
}

void WlApplication::NewToplevel(zwlr_foreign_toplevel_handle_v1* H) {
  auto* t = new Toplevel;
  t->App = this;
  t->Handle = H;
  zwlr_foreign_toplevel_handle_v1_add_listener(H, &TopListener, t);
  Toplevels.push_back(t);
}

void WlApplication::ToplevelGone(Toplevel* T) {
  Toplevels.erase(std::remove(Toplevels.begin(), Toplevels.end(), T), Toplevels.end());
  zwlr_foreign_toplevel_handle_v1_destroy(T->Handle);
  delete T;
  PowerMaybeChanged();
}

bool WlApplication::ViewSeen(const View& V) const {
  if (!V.Attached()) return false;
  if (!V.Out) return true;  // an ordinary window: its output is not known
  if (!V.Out->PowerOn) return false;
  if (!V.Layer) return true;
  if (SwayCovered.count(V.Out->Name)) return false;
  // The background is covered by the window with the focus when that fills
  // the output. Only the focused window counts: a full-screen window on a
  // workspace not shown is still "on" its output for some compositors.
  for (const Toplevel* t : Toplevels)
    if (t->Activated && !t->Minimized && (t->Fullscreen || t->Maximized) &&
        std::find(t->On.begin(), t->On.end(), V.Out->Wl) != t->On.end())
      return false;
  return true;
}

bool WlApplication::FormSeen(const WlForm& F) const {
  bool any = false;
  for (const View* v : F.Views) {
    if (!v->Attached()) continue;
    any = true;
    if (ViewSeen(*v)) return true;
  }
  // No surface at all (every output gone): nothing is drawn anyway, and
  // whether it could be seen is not known.
  return !any;
}

bool WlApplication::CanBeSeen(WindowId Wnd) {
  View* v = FindView(Wnd);
  if (!v) return true;
  WlForm& f = *v->Form;
  const bool seen = FormSeen(f);
  if (!f.Watched) {
    // The first answer may come before anyone listens (at creation): the
    // next turn of the loop tells an unseen form as a change.
    f.Watched = true;
    f.LastSeen = true;
    PowerCheckDue = true;
    return seen;
  }
  f.LastSeen = seen;
  return seen;
}

double WlApplication::RefreshRate() {
  int best = 0, any = 0;
  for (const Output* o : Outputs) any = std::max(any, o->RefreshMHz);
  if (MainForm)
    for (const View* v : MainForm->Views)
      if (v->Out) best = std::max(best, v->Out->RefreshMHz);
  // A window whose output is not known: the fastest output.
  if (best == 0) best = any;
  return best / 1000.0;
}

void WlApplication::PowerMaybeChanged() {
  bool changed = false;
  const double rate = RefreshRate();
  if (rate > 0) RefreshMs = 1000.0 / rate;
  if (rate != LastRefresh) {
    LastRefresh = rate;
    changed = true;
  }
  for (WlForm* f : Forms) {
    if (!f->Watched) continue;
    const bool seen = FormSeen(*f);
    if (seen == f->LastSeen) continue;
    f->LastSeen = seen;
    changed = true;
    if (!seen) continue;
    // Seen again: a frame asked for before may never come (the compositor
    // dropped it while the output was off), so the next one is drawn now and
    // asks anew.
    for (View* v : f->Views)
      if (v->Frame) {
        wl_callback_destroy(v->Frame);
        v->Frame = nullptr;
      }
    f->FramePending = true;
  }
  if (changed && MainForm) MainForm->Events.PowerChanged();
}

}  // namespace wayland
}  // namespace plat
