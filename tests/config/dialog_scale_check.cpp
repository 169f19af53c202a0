// Shows the settings dialog and checks, once GTK has laid it out and shown
// it, that every label, button and check box got at least its natural size
// (so no text is cut), that no two controls overlap and that none runs past
// the window. Writes the window's scale and one line per control, then
// "ready"; the dialog then waits to be closed (Esc) so that its picture can
// be taken. Exit status 0 when every check held, 1 when one failed, 2 when
// the dialog did not show.
//   dialog_scale_check [long]
// long: every caption written three times, so that text outgrows its place
// and must push what follows it aside.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <vector>

#include "config_form.h"

namespace {

int Failures = 0;
bool Checked = false;

void Fail(const std::string& What) {
  std::printf("FAIL: %s\n", What.c_str());
  ++Failures;
}

struct Box {
  std::string Name;
  int X, Y, W, H;
};

std::string NameOf(GtkWidget* W) {
  if (GTK_IS_LABEL(W)) return std::string("label \"") + gtk_label_get_text(GTK_LABEL(W)) + "\"";
  if (GTK_IS_BUTTON(W) && gtk_button_get_label(GTK_BUTTON(W)))
    return std::string(G_OBJECT_TYPE_NAME(W)) + " \"" + gtk_button_get_label(GTK_BUTTON(W)) + "\"";
  if (GTK_IS_BIN(W) && gtk_bin_get_child(GTK_BIN(W))) return "link around " + NameOf(gtk_bin_get_child(GTK_BIN(W)));
  return G_OBJECT_TYPE_NAME(W);
}

// Every label, button, check box and link (event box) under Top.
void Walk(GtkWidget* W, GtkWidget* Top, std::vector<Box>& Controls) {
  bool control = GTK_IS_BUTTON(W) || GTK_IS_EVENT_BOX(W);
  bool label = GTK_IS_LABEL(W);
  if (control || label) {
    GtkAllocation a;
    gtk_widget_get_allocation(W, &a);
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(W, Top, 0, 0, &x, &y);
    // GTK's preferred sizes include the widget's margins; its allocation not.
    int minW = 0, natW = 0, minH = 0, natH = 0;
    int marginX = gtk_widget_get_margin_start(W) + gtk_widget_get_margin_end(W);
    int marginY = gtk_widget_get_margin_top(W) + gtk_widget_get_margin_bottom(W);
    gtk_widget_get_preferred_width(W, &minW, &natW);
    gtk_widget_get_preferred_height_for_width(W, a.width + marginX, &minH, &natH);
    natW -= marginX;
    natH -= marginY;
    std::string name = NameOf(W);
    std::printf("%s at %d,%d %dx%d natural %dx%d\n", name.c_str(), x, y, a.width, a.height, natW, natH);
    if (a.width < natW) Fail(name + " is narrower than its text needs");
    if (a.height < natH) Fail(name + " is lower than its text needs");
    GtkAllocation top;
    gtk_widget_get_allocation(Top, &top);
    if (x < 0 || y < 0 || x + a.width > top.width || y + a.height > top.height) Fail(name + " runs past the window");
    // A label inside a button or link is part of that control.
    GtkWidget* parent = gtk_widget_get_parent(W);
    if (control || !(GTK_IS_BUTTON(parent) || GTK_IS_EVENT_BOX(parent)))
      Controls.push_back({name, x, y, a.width, a.height});
  }
  if (GTK_IS_CONTAINER(W) && !label) {
    struct Args {
      GtkWidget* Top;
      std::vector<Box>* Controls;
    } args{Top, &Controls};
    gtk_container_forall(
        GTK_CONTAINER(W),
        [](GtkWidget* C, gpointer D) {
          auto* a = static_cast<Args*>(D);
          Walk(C, a->Top, *a->Controls);
        },
        &args);
  }
}

void Check(GtkWidget* Window) {
  GtkAllocation a;
  gtk_widget_get_allocation(Window, &a);
  std::printf("scale=%d window=%dx%d\n", gtk_widget_get_scale_factor(Window), a.width, a.height);
  if (a.width < 294 || a.height < 151) Fail("the window is smaller than the described client area");
  std::vector<Box> controls;
  Walk(Window, Window, controls);
  if (controls.size() != 6) Fail("expected 6 controls, found " + std::to_string(controls.size()));
  for (size_t i = 0; i < controls.size(); ++i)
    for (size_t j = i + 1; j < controls.size(); ++j) {
      const Box &p = controls[i], &q = controls[j];
      if (p.X < q.X + q.W && q.X < p.X + p.W && p.Y < q.Y + q.H && q.Y < p.Y + p.H)
        Fail(p.Name + " and " + q.Name + " overlap");
    }
}

// Waits for the dialog to be shown and drawn, then checks it once.
gboolean Poll(gpointer) {
  static int shownTicks = 0;
  GtkWidget* window = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next)
    if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), "Settings") == 0) window = GTK_WIDGET(l->data);
  g_list_free(all);
  if (!window || !gtk_widget_get_mapped(window) || ++shownTicks < 3) return G_SOURCE_CONTINUE;
  Check(window);
  Checked = true;
  std::printf("ready\n");
  std::fflush(stdout);
  return G_SOURCE_REMOVE;
}

struct Form : TfrmConfig {
  void Create(plat::DialogView& V) override {
    TfrmConfig::Create(V);
    g_timeout_add(50, Poll, nullptr);
  }
};

}  // namespace

int main(int argc, char** argv) {
  plat::DialogDesc desc = TfrmConfig::Form();
  if (argc > 1 && std::string(argv[1]) == "long")
    for (plat::ControlDesc& c : desc.Controls) c.Caption = c.Caption + " " + c.Caption + " " + c.Caption;
  Form form;
  if (!plat::RunDialog(desc, form) || !Checked) return 2;
  return Failures == 0 ? 0 : 1;
}
