// Small modal dialogs, message boxes and the shell's "open" operation.
// A dialog is described as data (caption, client size, controls at pixel
// positions, like a form resource); the program's handlers receive its
// events and act on it through DialogView. Back ends: GTK 3 on X11
// (platform/gtk, a module loaded on the first dialog or box), Win32 dialogs
// on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

enum class ControlKind {
  CheckBox,
  Button,
  Label,
  Link,  // a label the user clicks: hand cursor, link colour, Click/MouseEnter/MouseLeave
};

struct ControlDesc {
  std::string Name;  // passed back with every event of the control
  ControlKind Kind = ControlKind::Label;
  int Left = 0, Top = 0, Width = 0, Height = 0;  // client coordinates, pixels
  std::string Caption;                         // UTF-8
  bool Default = false;                        // button pressed by Enter
  bool Cancel = false;                         // button pressed by Esc
};

struct DialogDesc {
  std::string Caption;
  int ClientWidth = 0, ClientHeight = 0;  // fixed size: not resizable, no minimise or maximise
  // In tab order: the focusable controls (check boxes, buttons) take the focus
  // in the order they appear here; the first of them has it at the start.
  std::vector<ControlDesc> Controls;
  std::string ErrorCaption;  // caption of the error box for a handler's exception
};

// The shown dialog, as its handlers see it.
class DialogView {
public:
  virtual ~DialogView() = default;
  virtual bool Checked(const std::string& Control) const = 0;
  // Sets a check box without raising its Click event.
  virtual void SetChecked(const std::string& Control, bool On) = 0;
  virtual void SetUnderline(const std::string& Control, bool On) = 0;
  // Ends the dialog once the running handler returns.
  virtual void Close() = 0;
  // The shell's "open" operation on a text (a web address opens in the
  // user's default browser). The outcome is not reported.
  virtual void ShellOpen(const std::string& Text) = 0;
};

// The program's side. Create runs once, before the dialog is shown. An
// exception thrown by a handler is shown in an error box (DialogDesc's
// ErrorCaption, the exception's text) and the dialog stays open.
class DialogEvents {
public:
  virtual ~DialogEvents() = default;
  virtual void Create(DialogView& View) = 0;
  virtual void Click(const std::string& Control) = 0;
  virtual void MouseEnter(const std::string& Control) = 0;
  virtual void MouseLeave(const std::string& Control) = 0;
};

// Shows the dialog as the program's main window and returns when it is
// closed (by a handler's Close, or by the window's close box, which raises
// no event). False when it cannot be shown (no display).
// Owner (a window handle, 0 for none): the dialog is modal to it, as a
// dialog of that window's own program would be: owned by it, the owner
// disabled while the dialog is open, enabled and activated again after. A
// handle that is no window is ignored. Back ends without owners ignore it.
// Throws std::runtime_error, with the reason, when the back end itself
// cannot be loaded.
bool RunDialog(const DialogDesc& Desc, DialogEvents& Events, std::uintptr_t Owner = 0);

// An error message box without owner: error icon, one OK button. Line
// breaks in Text may be written as LF, CR LF, LF CR or CR. Returns false,
// showing nothing, when there is no display or the back end cannot be loaded.
bool ShowErrorBox(const std::string& Caption, const std::string& Text);

// Text with its line breaks (LF, CR LF, LF CR, CR) written as LF: "a\n\r\n\rb"
// is two lines with a blank line between them, as a Windows message box shows it.
inline std::string NormalizeLineBreaks(const std::string& Text) {
  std::string out;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    char c = Text[i];
    if (c != '\n' && c != '\r') {
      out += c;
      continue;
    }
    out += '\n';
    if (i + 1 < Text.size() && (Text[i + 1] == '\n' || Text[i + 1] == '\r') && Text[i + 1] != c) ++i;
  }
  return out;
}

}  // namespace plat
