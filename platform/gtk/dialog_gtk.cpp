// GTK 3 back end of dialog.h: a described dialog as a fixed-size GtkWindow
// with a GtkFixed at the given pixel positions, error message boxes, and the
// shell's "open" operation through the user's default handler (browser).
// Implements: check boxes, buttons (default on Enter, cancel on Esc), labels,
// link labels (hand cursor, link colour, underline on demand), tab order as
// described, handler exceptions shown in an error box.
// Lacks: owner windows (every dialog is top-level and centred on the screen).
// Depends on: GTK 3 (gtk_init_check: no display means nothing is shown).
#include <gtk/gtk.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "dialog.h"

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

// Sizes chosen for the classic dialog-unit layout: 8 pt text and compact
// padding so that controls fit the pixel rectangles of the description.
const char kCss[] =
    "#snowmere-dialog, #snowmere-dialog * { font-size: 8pt; }\n"
    "#snowmere-dialog button { padding: 0 6px; min-height: 0; }\n"
    "#snowmere-dialog checkbutton { padding: 0; min-height: 0; }\n"
    "#snowmere-dialog check { min-width: 13px; min-height: 13px; margin: 0 4px 0 0; }\n";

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

  void Build() {
    Window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(Window, "snowmere-dialog");
    gtk_window_set_title(GTK_WINDOW(Window), ValidUtf8(Desc.Caption).c_str());
    gtk_window_set_type_hint(GTK_WINDOW(Window), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_resizable(GTK_WINDOW(Window), FALSE);
    gtk_window_set_position(GTK_WINDOW(Window), GTK_WIN_POS_CENTER);

    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kCss, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(Window), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);

    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, Desc.ClientWidth, Desc.ClientHeight);
    gtk_container_add(GTK_CONTAINER(Window), fixed);

    GList* chain = nullptr;
    GtkWidget* first = nullptr;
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
      gtk_widget_set_size_request(c->Widget, d.Width, d.Height);
      gtk_fixed_put(GTK_FIXED(fixed), c->Widget, d.Left, d.Top);
      if (d.Kind == ControlKind::CheckBox || d.Kind == ControlKind::Button) {
        chain = g_list_append(chain, c->Widget);
        if (!first) first = c->Widget;
      } else {
        gtk_widget_set_can_focus(c->Widget, FALSE);
      }
      Controls.push_back(std::move(c));
    }
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_container_set_focus_chain(GTK_CONTAINER(fixed), chain);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_list_free(chain);
    if (defaultButton) gtk_window_set_default(GTK_WINDOW(Window), defaultButton);
    First = first;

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
    if (e->keyval != GDK_KEY_Escape) return FALSE;
    if (Control* cancel = self->CancelControl()) {
      if (gtk_widget_is_sensitive(cancel->Widget)) gtk_button_clicked(GTK_BUTTON(cancel->Widget));
    }
    return TRUE;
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
  std::vector<std::unique_ptr<Control>> Controls;
  bool Closing = false;
  bool Silent = false;
};

}  // namespace

bool RunDialog(const DialogDesc& Desc, DialogEvents& Events) {
  if (!gtk_init_check(nullptr, nullptr)) return false;
  GtkDialog dialog(Desc, Events);
  dialog.Run();
  return true;
}

bool ShowErrorBox(const std::string& Caption, const std::string& Text) {
  if (!gtk_init_check(nullptr, nullptr)) return false;
  ErrorBox(nullptr, Caption, Text);
  return true;
}

}  // namespace plat
