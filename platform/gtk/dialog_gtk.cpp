// GTK 3 back end of dialog.h: a described dialog as a fixed-size GtkWindow
// laid out with boxes sized by their content: the controls in rows (those
// whose described extents share a line), each control in a cell as wide as
// its described place and the gap after it, each row as tall as its band,
// so that at 96 dpi and scale 1 every control sits at its described pixel
// position, while text made larger (GDK_DPI_SCALE, the desktop's font)
// widens its cell and moves what follows instead of overlapping it;
// GDK_SCALE scales the whole, drawn at the device's resolution. Also error
// message boxes, and the shell's "open" operation through the user's
// default handler (browser).
// Implements: check boxes, buttons (default on Enter, cancel on Esc), labels,
// link labels (hand cursor, link colour, underline on demand), tab order as
// described, handler exceptions shown in an error box.
// Lacks: owner windows (every dialog is top-level and centred on the screen).
// Depends on: GTK 3 (gtk_init_check: no display means nothing is shown).
// Built as the module libsnowmere-gtk.so, reached through snowmere_gtk_module
// (gtk_module.h) by the programs that show a dialog or message box.
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "dialog.h"
#include "gtk_module.h"

namespace plat {
namespace {

std::string ValidUtf8(const std::string& text) {
  gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
  std::string out = valid;
  g_free(valid);
  return out;
}

void DrainEvents() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

void ErrorBox(GtkWindow* parent, const std::string& caption, const std::string& text) {
  std::string body = ValidUtf8(NormalizeLineBreaks(text));
  GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                          body.c_str());
  gtk_window_set_title(GTK_WINDOW(box), ValidUtf8(caption).c_str());
  // GTK 3 message dialogs no longer show their type's icon by themselves.
  GtkWidget* icon = gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(box), icon);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_widget_show(icon);
  gtk_window_set_position(GTK_WINDOW(box), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  DrainEvents();
}

// The least gaps kept between a control and the next, when its content
// grew into the next one's place, in described pixels. As small as the
// described layout's own gap between text and text at 96 dpi, which it keeps.
constexpr int kMinGapX = 4;
constexpr int kMinGapY = 4;

// Sizes chosen for the classic dialog-unit layout: 8 pt text and compact
// padding so that controls fit the pixel rectangles of the description;
// the pixel sizes grow with the text (TextScale).
std::string Css(double TextScale) {
  auto px = [TextScale](int V) { return std::to_string(std::lround(V * TextScale)) + "px"; };
  return "#snowmere-dialog, #snowmere-dialog * { font-size: 8pt; }\n"
         "#snowmere-dialog button { padding: 0 " + px(6) + "; min-height: 0; }\n"
         "#snowmere-dialog checkbutton { padding: 0; min-height: 0; }\n"
         "#snowmere-dialog check { min-width: " + px(13) + "; min-height: " + px(13) + "; margin: 0 " + px(4) +
         " 0 0; }\n";
}

// Like dialog units, the described pixels grow with the text: by the
// screen's text resolution over 96 dpi (Xft.dpi, GDK_DPI_SCALE), never below
// the described size.
double TextScale(GdkScreen* Screen) {
  double res = gdk_screen_get_resolution(Screen);
  return res > 96 ? res / 96 : 1;
}

class GtkDialog;

struct Control {
  GtkDialog* Owner = nullptr;
  ControlDesc Desc;
  GtkWidget* Widget = nullptr;  // what sits in the GtkFixed
  GtkWidget* Label = nullptr;   // link labels: the text inside the event box
};

class GtkDialog : public DialogView {
public:
  GtkDialog(const DialogDesc& desc, DialogEvents& events) : Desc(desc), Events(events) {}

  ~GtkDialog() override {
    if (Window) gtk_widget_destroy(Window);
    if (Loop) g_main_loop_unref(Loop);
    DrainEvents();
  }

  void Run() {
    Build();
    Dispatch([this] { Events.Create(*this); });
    if (Closing) return;
    gtk_widget_show_all(Window);
    // The focus goes to the first control once shown, so that the focus
    // chain starts from it (Tab then moves on to the second).
    if (First) gtk_widget_grab_focus(First);
    Loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(Loop);
  }

  bool Checked(const std::string& name) const override {
    const Control* c = Find(name);
    return c && GTK_IS_TOGGLE_BUTTON(c->Widget) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c->Widget));
  }

  void SetChecked(const std::string& name, bool on) override {
    Control* c = Find(name);
    if (!c || !GTK_IS_TOGGLE_BUTTON(c->Widget)) return;
    Silent = true;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c->Widget), on);
    Silent = false;
  }

  void SetUnderline(const std::string& name, bool on) override {
    Control* c = Find(name);
    if (!c) return;
    GtkWidget* label = c->Label ? c->Label : c->Widget;
    if (GTK_IS_LABEL(label)) ApplyAttributes(*c, GTK_LABEL(label), on);
  }

  void Close() override {
    Closing = true;
    if (Loop) g_main_loop_quit(Loop);
  }

  void ShellOpen(const std::string& text) override {
    std::string uri = text;
    if (!g_uri_parse_scheme(text.c_str())) {
      gchar* u = g_filename_to_uri(text.c_str(), nullptr, nullptr);
      if (!u) return;
      uri = u;
      g_free(u);
    }
    GError* error = nullptr;
    gtk_show_uri_on_window(GTK_WINDOW(Window), uri.c_str(), GDK_CURRENT_TIME, &error);
    if (error) g_error_free(error);
  }

private:
  // Runs a handler; C++ exceptions never cross GTK's C frames.
  template <class F>
  void Dispatch(F handler) {
    try {
      handler();
    } catch (const std::exception& e) {
      ErrorBox(Window ? GTK_WINDOW(Window) : nullptr, Desc.ErrorCaption, e.what());
    } catch (...) {
      ErrorBox(Window ? GTK_WINDOW(Window) : nullptr, Desc.ErrorCaption, "Unknown error");
    }
  }

  Control* Find(const std::string& name) const {
    for (const auto& c : Controls)
      if (c->Desc.Name == name) return c.get();
    return nullptr;
  }

  Control* CancelControl() const {
    for (const auto& c : Controls)
      if (c->Desc.Kind == ControlKind::Button && c->Desc.Cancel) return c.get();
    return nullptr;
  }

  static void ApplyAttributes(const Control& c, GtkLabel* label, bool underline) {
    PangoAttrList* attrs = pango_attr_list_new();
    if (c.Desc.Kind == ControlKind::Link) pango_attr_list_insert(attrs, pango_attr_foreground_new(0x0000, 0x6666, 0xcccc));
    if (underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    gtk_label_set_attributes(label, attrs);
    pango_attr_list_unref(attrs);
  }

  // Rows of cells in a column, as described above. The described client
  // size is the least the column takes.
  GtkWidget* LayOut(const std::vector<GtkWidget*>& Widgets) {
    const double textScale = TextScale(gtk_widget_get_screen(Window));
    auto px = [textScale](int V) { return static_cast<int>(std::lround(V * textScale)); };
    DialogDesc scaled = Desc;
    for (ControlDesc& d : scaled.Controls) {
      int left = px(d.Left), top = px(d.Top);
      d.Width = px(d.Left + d.Width) - left;
      d.Height = px(d.Top + d.Height) - top;
      d.Left = left;
      d.Top = top;
    }
    scaled.ClientWidth = px(Desc.ClientWidth);
    scaled.ClientHeight = px(Desc.ClientHeight);
    const int minGapX = px(kMinGapX), minGapY = px(kMinGapY);
    const std::vector<ControlDesc>& c = scaled.Controls;
    struct Row {
      std::vector<size_t> Members;
      int Top = 0, Bottom = 0, Left = 0, Right = 0;
    };
    std::vector<size_t> order(c.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return c[a].Top < c[b].Top; });
    std::vector<Row> rows;
    for (size_t i : order) {
      if (rows.empty() || c[i].Top >= rows.back().Bottom)
        rows.push_back(Row{{}, c[i].Top, c[i].Top + c[i].Height, c[i].Left, c[i].Left + c[i].Width});
      Row& r = rows.back();
      r.Members.push_back(i);
      r.Bottom = std::max(r.Bottom, c[i].Top + c[i].Height);
      r.Left = std::min(r.Left, c[i].Left);
      r.Right = std::max(r.Right, c[i].Left + c[i].Width);
    }
    // The narrowest described side margin: kept on both sides of a row
    // whose content widens the dialog.
    int margin = scaled.ClientWidth;
    for (const Row& r : rows) margin = std::min({margin, r.Left, std::max(0, scaled.ClientWidth - r.Right)});

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_size_request(column, scaled.ClientWidth, scaled.ClientHeight);
    for (size_t k = 0; k < rows.size(); ++k) {
      Row& r = rows[k];
      std::stable_sort(r.Members.begin(), r.Members.end(), [&](size_t a, size_t b) { return c[a].Left < c[b].Left; });
      bool last = k + 1 == rows.size();
      // The row's band reaches down to the next row (the last: to the
      // bottom edge); a row that needs more pushes the next one down.
      GtkWidget* band = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
      int bandHeight = (last ? scaled.ClientHeight : rows[k + 1].Top) - r.Top;
      gtk_widget_set_size_request(band, -1, bandHeight);
      if (k == 0) gtk_widget_set_margin_top(band, r.Top);
      GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
      gtk_widget_set_valign(line, GTK_ALIGN_START);
      gtk_widget_set_margin_bottom(line, last ? std::max(0, scaled.ClientHeight - r.Bottom)
                                              : std::min(minGapY, std::max(0, rows[k + 1].Top - r.Bottom)));
      // A row nearer the right edge than the left one (the buttons) keeps
      // to the right edge when the dialog grows.
      int rightGap = std::max(0, scaled.ClientWidth - r.Right);
      if (rightGap < r.Left) {
        gtk_widget_set_halign(line, GTK_ALIGN_END);
        gtk_widget_set_margin_start(line, margin);
        gtk_widget_set_margin_end(line, rightGap);
      } else {
        gtk_widget_set_halign(line, GTK_ALIGN_START);
        gtk_widget_set_margin_start(line, r.Left);
        gtk_widget_set_margin_end(line, margin);
      }
      for (size_t m = 0; m < r.Members.size(); ++m) {
        size_t i = r.Members[m];
        GtkWidget* w = Widgets[i];
        // The described size is the least; content that needs more gets it.
        gtk_widget_set_size_request(w, c[i].Width, c[i].Height);
        gtk_widget_set_margin_top(w, c[i].Top - r.Top);
        GtkWidget* cell = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        if (m + 1 < r.Members.size()) {
          // The cell reaches to the next control; content that needs more
          // keeps a gap before it.
          const ControlDesc& next = c[r.Members[m + 1]];
          gtk_widget_set_size_request(cell, next.Left - c[i].Left, -1);
          gtk_widget_set_margin_end(w, std::min(minGapX, std::max(0, next.Left - (c[i].Left + c[i].Width))));
        }
        gtk_box_pack_start(GTK_BOX(cell), w, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(line), cell, FALSE, FALSE, 0);
      }
      gtk_box_pack_start(GTK_BOX(band), line, FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(column), band, FALSE, FALSE, 0);
    }
    return column;
  }

  void Build() {
    Window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(Window, "snowmere-dialog");
    gtk_window_set_title(GTK_WINDOW(Window), ValidUtf8(Desc.Caption).c_str());
    gtk_window_set_type_hint(GTK_WINDOW(Window), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_resizable(GTK_WINDOW(Window), FALSE);
    gtk_window_set_position(GTK_WINDOW(Window), GTK_WIN_POS_CENTER);

    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, Css(TextScale(gtk_widget_get_screen(Window))).c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(Window), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);

    std::vector<GtkWidget*> widgets;
    GtkWidget* defaultButton = nullptr;
    for (const ControlDesc& d : Desc.Controls) {
      auto c = std::make_unique<Control>();
      c->Owner = this;
      c->Desc = d;
      std::string caption = ValidUtf8(d.Caption);
      switch (d.Kind) {
        case ControlKind::CheckBox:
          c->Widget = gtk_check_button_new_with_label(caption.c_str());
          g_signal_connect(c->Widget, "toggled", G_CALLBACK(OnToggled), c.get());
          break;
        case ControlKind::Button:
          c->Widget = gtk_button_new_with_label(caption.c_str());
          g_signal_connect(c->Widget, "clicked", G_CALLBACK(OnClicked), c.get());
          if (d.Default) {
            gtk_widget_set_can_default(c->Widget, TRUE);
            defaultButton = c->Widget;
          }
          break;
        case ControlKind::Label:
          c->Widget = gtk_label_new(caption.c_str());
          gtk_label_set_xalign(GTK_LABEL(c->Widget), 0.0f);
          gtk_label_set_yalign(GTK_LABEL(c->Widget), 0.0f);
          break;
        case ControlKind::Link:
          c->Widget = gtk_event_box_new();
          c->Label = gtk_label_new(caption.c_str());
          gtk_label_set_xalign(GTK_LABEL(c->Label), 0.0f);
          gtk_label_set_yalign(GTK_LABEL(c->Label), 0.0f);
          ApplyAttributes(*c, GTK_LABEL(c->Label), false);
          gtk_container_add(GTK_CONTAINER(c->Widget), c->Label);
          gtk_widget_add_events(c->Widget, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_BUTTON_PRESS_MASK |
                                               GDK_BUTTON_RELEASE_MASK);
          g_signal_connect(c->Widget, "realize", G_CALLBACK(OnLinkRealize), c.get());
          g_signal_connect(c->Widget, "enter-notify-event", G_CALLBACK(OnEnter), c.get());
          g_signal_connect(c->Widget, "leave-notify-event", G_CALLBACK(OnLeave), c.get());
          g_signal_connect(c->Widget, "button-release-event", G_CALLBACK(OnRelease), c.get());
          break;
      }
      gtk_widget_set_halign(c->Widget, GTK_ALIGN_START);
      gtk_widget_set_valign(c->Widget, GTK_ALIGN_START);
      if (d.Kind == ControlKind::CheckBox || d.Kind == ControlKind::Button) {
        Chain.push_back(c->Widget);
      } else {
        gtk_widget_set_can_focus(c->Widget, FALSE);
      }
      widgets.push_back(c->Widget);
      Controls.push_back(std::move(c));
    }
    gtk_container_add(GTK_CONTAINER(Window), LayOut(widgets));
    if (defaultButton) gtk_window_set_default(GTK_WINDOW(Window), defaultButton);
    First = Chain.empty() ? nullptr : Chain.front();

    g_signal_connect(Window, "key-press-event", G_CALLBACK(OnKey), this);
    g_signal_connect(Window, "delete-event", G_CALLBACK(OnDelete), this);
  }

  static void OnToggled(GtkToggleButton*, gpointer data) {
    auto* c = static_cast<Control*>(data);
    if (c->Owner->Silent) return;
    c->Owner->Dispatch([c] { c->Owner->Events.Click(c->Desc.Name); });
  }

  static void OnClicked(GtkButton*, gpointer data) {
    auto* c = static_cast<Control*>(data);
    c->Owner->Dispatch([c] { c->Owner->Events.Click(c->Desc.Name); });
  }

  static void OnLinkRealize(GtkWidget* widget, gpointer) {
    GdkCursor* hand = gdk_cursor_new_from_name(gtk_widget_get_display(widget), "pointer");
    if (!hand) hand = gdk_cursor_new_for_display(gtk_widget_get_display(widget), GDK_HAND2);
    gdk_window_set_cursor(gtk_widget_get_window(widget), hand);
    if (hand) g_object_unref(hand);
  }

  static gboolean OnEnter(GtkWidget*, GdkEventCrossing* e, gpointer data) {
    auto* c = static_cast<Control*>(data);
    if (e->detail != GDK_NOTIFY_INFERIOR) c->Owner->Dispatch([c] { c->Owner->Events.MouseEnter(c->Desc.Name); });
    return FALSE;
  }

  static gboolean OnLeave(GtkWidget*, GdkEventCrossing* e, gpointer data) {
    auto* c = static_cast<Control*>(data);
    if (e->detail != GDK_NOTIFY_INFERIOR) c->Owner->Dispatch([c] { c->Owner->Events.MouseLeave(c->Desc.Name); });
    return FALSE;
  }

  static gboolean OnRelease(GtkWidget* widget, GdkEventButton* e, gpointer data) {
    auto* c = static_cast<Control*>(data);
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    bool inside = e->x >= 0 && e->y >= 0 && e->x < a.width && e->y < a.height;
    if (e->button == 1 && inside) c->Owner->Dispatch([c] { c->Owner->Events.Click(c->Desc.Name); });
    return TRUE;
  }

  static gboolean OnKey(GtkWidget*, GdkEventKey* e, gpointer data) {
    auto* self = static_cast<GtkDialog*>(data);
    if (e->keyval == GDK_KEY_Tab || e->keyval == GDK_KEY_ISO_Left_Tab || e->keyval == GDK_KEY_KP_Tab) {
      return self->MoveFocus(e->keyval == GDK_KEY_ISO_Left_Tab || (e->state & GDK_SHIFT_MASK)) ? TRUE : FALSE;
    }
    if (e->keyval != GDK_KEY_Escape) return FALSE;
    if (Control* cancel = self->CancelControl()) {
      if (gtk_widget_is_sensitive(cancel->Widget)) gtk_button_clicked(GTK_BUTTON(cancel->Widget));
    }
    return TRUE;
  }

  // Tab and Shift+Tab: the next or previous control in the described
  // order, round the end; false when no control has the focus.
  bool MoveFocus(bool Back) {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(Window));
    auto at = std::find(Chain.begin(), Chain.end(), focus);
    if (Chain.empty() || at == Chain.end()) return false;
    size_t n = Chain.size(), i = static_cast<size_t>(at - Chain.begin());
    for (size_t step = 1; step <= n; ++step) {
      GtkWidget* w = Chain[(Back ? i + n - step : i + step) % n];
      if (gtk_widget_is_sensitive(w) && gtk_widget_get_visible(w)) {
        gtk_widget_grab_focus(w);
        return true;
      }
    }
    return true;
  }

  // The close box ends the dialog and raises no event.
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<GtkDialog*>(data)->Close();
    return TRUE;
  }

  const DialogDesc& Desc;
  DialogEvents& Events;
  GtkWidget* Window = nullptr;
  GMainLoop* Loop = nullptr;
  GtkWidget* First = nullptr;
  std::vector<GtkWidget*> Chain;  // the focusable controls, in tab order
  std::vector<std::unique_ptr<Control>> Controls;
  bool Closing = false;
  bool Silent = false;
};

bool RunModuleDialog(const DialogDesc& Desc, DialogEvents& Events, std::uintptr_t /*Owner*/) {
  if (!gtk_init_check(nullptr, nullptr)) return false;
  GtkDialog dialog(Desc, Events);
  dialog.Run();
  return true;
}

bool ShowModuleErrorBox(const std::string& Caption, const std::string& Text) {
  if (!gtk_init_check(nullptr, nullptr)) return false;
  ErrorBox(nullptr, Caption, Text);
  return true;
}

}  // namespace

}  // namespace plat

extern "C" __attribute__((visibility("default"))) const plat::GtkModule* snowmere_gtk_module() {
  static const plat::GtkModule module{SNOWMERE_VERSION, plat::RunModuleDialog, plat::ShowModuleErrorBox};
  return &module;
}
