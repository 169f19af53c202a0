// Win32 back end of dialog.h: a described dialog shown from the dialog
// resource "FRMCONFIG" (snowmere.rc: style, font, controls, tab order, the
// default and cancel buttons), each control then placed at its described
// rectangle scaled to the dialog's DPI and grown to its text in the dialog's
// font at that DPI (dialog_layout.h), relaid out with a new font on
// WM_DPICHANGED (per-monitor aware, Windows' own dialog scaling off); error
// message boxes; the shell's "open" operation.
// Control ids: the description's default button is IDOK, its cancel button
// IDCANCEL, every other control 100 + its index in the description; a control
// the resource lacks is created at run time, so any description shows.
// Implements: check boxes, buttons (Enter presses the default one, Esc the
// cancel one), labels, link labels (hand cursor, hot-light colour, underline
// on demand, mouse enter/leave), handler exceptions in an error box with the
// dialog left open; the close box ends the dialog without an event.
// An owner window (the display settings' "/c:HWND") gets the modal dialog
// Windows gives its own programs: owned, disabled meanwhile, enabled and
// activated again after.
// Lacks: placement over the owner (the dialog is centred on the screen).
// Depends on: user32, gdi32, comctl32 (visual styles), shell32 (ShellExecuteW).
#include "dialog.h"

#include "dialog_layout.h"
#include "text_win32.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace plat {
namespace {

std::wstring WindowsText(const std::string& Utf8) {
  // Message boxes break lines at CR LF.
  std::string lf = NormalizeLineBreaks(Utf8), out;
  for (char c : lf) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return win32::Widen(out);
}

// The system's hot-light colour, or Windows' default one when a colour
// scheme makes it unreadable on the dialog's face (Wine's light theme does).
COLORREF LinkColour() {
  COLORREF link = GetSysColor(COLOR_HOTLIGHT), face = GetSysColor(COLOR_BTNFACE);
  int d = std::abs(GetRValue(link) - GetRValue(face)) + std::abs(GetGValue(link) - GetGValue(face)) +
          std::abs(GetBValue(link) - GetBValue(face));
  return d < 192 ? RGB(0, 102, 204) : link;
}

// The DPI of the screen (the system DPI).
UINT SystemDpi() {
  HDC dc = GetDC(nullptr);
  int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
  if (dc) ReleaseDC(nullptr, dc);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

template <class F>
F User32(const char* Name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), Name)));
}

// The DPI a window is drawn at: its monitor's for a per-monitor aware
// program (Windows 10 on), otherwise the system DPI.
UINT WindowDpi(HWND W) {
  static auto get = User32<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  UINT dpi = get ? get(W) : 0;
  return dpi ? dpi : SystemDpi();
}

// Windows 10 would scale a per-monitor aware dialog's controls and font by
// itself on a DPI change; this dialog lays itself out instead.
void TakeOverDpiScaling(HWND Dlg) {
  static auto set = User32<BOOL(WINAPI*)(HWND, int, int)>("SetDialogDpiChangeBehavior");
  if (set) set(Dlg, 1 /* DDC_DISABLE_ALL */, 1);
}

// The window size that gives a client area, at a DPI.
SIZE WindowSizeFor(HWND Dlg, int ClientWidth, int ClientHeight, UINT Dpi) {
  static auto adjust = User32<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
  RECT r{0, 0, ClientWidth, ClientHeight};
  DWORD style = static_cast<DWORD>(GetWindowLongPtrW(Dlg, GWL_STYLE));
  DWORD ex = static_cast<DWORD>(GetWindowLongPtrW(Dlg, GWL_EXSTYLE));
  if (!adjust || !adjust(&r, style, FALSE, ex, Dpi)) AdjustWindowRectEx(&r, style, FALSE, ex);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// What a control's text and decoration take in a font, at a DPI.
win32::ContentSize ContentOf(HWND Control, ControlKind Kind, HFONT Font, UINT Dpi) {
  int len = GetWindowTextLengthW(Control);
  std::wstring text(static_cast<size_t>(len) + 1, L'\0');
  GetWindowTextW(Control, &text[0], len + 1);
  HDC dc = GetDC(Control);
  HGDIOBJ old = SelectObject(dc, Font ? static_cast<HGDIOBJ>(Font) : GetStockObject(DEFAULT_GUI_FONT));
  SIZE ext{};
  GetTextExtentPoint32W(dc, text.c_str(), len, &ext);
  SelectObject(dc, old);
  ReleaseDC(Control, dc);
  auto px = [Dpi](int V) { return MulDiv(V, static_cast<int>(Dpi), 96); };
  switch (Kind) {
    case ControlKind::CheckBox:  // the box and the gap before the text
      return {ext.cx + px(20), ext.cy + px(2)};
    case ControlKind::Button:  // the frame and the room around the text
      return {ext.cx + px(16), ext.cy + px(8)};
    case ControlKind::Label:
    case ControlKind::Link:
      break;
  }
  return {ext.cx + 1, ext.cy};
}

class Win32Dialog final : public DialogView {
public:
  Win32Dialog(const DialogDesc& D, DialogEvents& E) : Desc(D), Events(E) {}

  int IdOf(size_t Index) const {
    const ControlDesc& c = Desc.Controls[Index];
    if (c.Kind == ControlKind::Button && c.Default) return IDOK;
    if (c.Kind == ControlKind::Button && c.Cancel) return IDCANCEL;
    return 100 + static_cast<int>(Index);
  }
  int Find(const std::string& Name) const {
    for (size_t i = 0; i < Desc.Controls.size(); ++i)
      if (Desc.Controls[i].Name == Name) return static_cast<int>(i);
    return -1;
  }
  HWND Item(const std::string& Name) const {
    int i = Find(Name);
    return i < 0 ? nullptr : GetDlgItem(Dlg, IdOf(static_cast<size_t>(i)));
  }

  bool Checked(const std::string& Control) const override {
    HWND h = Item(Control);
    return h && SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  void SetChecked(const std::string& Control, bool On) override {
    if (HWND h = Item(Control)) SendMessageW(h, BM_SETCHECK, On ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  void SetUnderline(const std::string& Control, bool On) override {
    if (HWND h = Item(Control)) {
      Underlined.erase(std::remove(Underlined.begin(), Underlined.end(), h), Underlined.end());
      if (On) Underlined.push_back(h);
      SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(On ? UnderlineFont : Font), TRUE);
      InvalidateRect(h, nullptr, TRUE);
    }
  }
  void Close() override { Closing = true; }
  void ShellOpen(const std::string& Text) override {
    ShellExecuteW(nullptr, L"open", win32::Widen(Text).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }

  // Runs a handler; an exception shows in an error box and the dialog stays.
  template <class F>
  void Guard(F Handler) {
    try {
      Handler();
    } catch (const std::exception& e) {
      Closing = false;
      MessageBoxW(Dlg, WindowsText(e.what()).c_str(), win32::Widen(Desc.ErrorCaption).c_str(),
                  MB_OK | MB_ICONERROR);
    } catch (...) {
      Closing = false;
      MessageBoxW(Dlg, L"Unknown error", win32::Widen(Desc.ErrorCaption).c_str(), MB_OK | MB_ICONERROR);
    }
    if (Closing) EndDialog(Dlg, IDOK);
  }

  void Init(HWND D) {
    Dlg = D;
    TakeOverDpiScaling(Dlg);
    SetWindowTextW(Dlg, win32::Widen(Desc.Caption).c_str());
    Font = TemplateFont = reinterpret_cast<HFONT>(SendMessageW(Dlg, WM_GETFONT, 0, 0));
    GetObjectW(Font ? static_cast<HGDIOBJ>(Font) : GetStockObject(DEFAULT_GUI_FONT), sizeof BaseFont, &BaseFont);
    InitialDpi = WindowDpi(Dlg);
    HINSTANCE inst = GetModuleHandleW(nullptr);
    HWND prev = HWND_TOP;
    for (size_t i = 0; i < Desc.Controls.size(); ++i) {
      const ControlDesc& c = Desc.Controls[i];
      int id = IdOf(i);
      HWND h = GetDlgItem(Dlg, id);
      if (!h) {
        const wchar_t* cls = c.Kind == ControlKind::CheckBox || c.Kind == ControlKind::Button ? L"BUTTON" : L"STATIC";
        DWORD style = WS_CHILD | WS_VISIBLE;
        if (c.Kind == ControlKind::CheckBox) style |= BS_AUTOCHECKBOX | WS_TABSTOP;
        if (c.Kind == ControlKind::Button) style |= (c.Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP;
        if (c.Kind == ControlKind::Link) style |= SS_NOTIFY;
        h = CreateWindowExW(0, cls, L"", style, 0, 0, 1, 1, Dlg, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                            inst, nullptr);
        if (!h) continue;
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(Font), FALSE);
        // Tab order as described.
        SetWindowPos(h, prev, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      }
      prev = h;
      SetWindowTextW(h, win32::Widen(c.Caption).c_str());
      if (c.Kind == ControlKind::Link) {
        SetWindowSubclass(h, LinkProc, 1, reinterpret_cast<DWORD_PTR>(this));
        Links.push_back(h);
      }
    }
    UseFontFor(InitialDpi);
    SIZE size = LayOut(InitialDpi);
    // Centred on the screen.
    int x = (GetSystemMetrics(SM_CXSCREEN) - size.cx) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - size.cy) / 2;
    SetWindowPos(Dlg, nullptr, x, y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    Guard([this] { Events.Create(*this); });
  }

  // The dialog's font at a DPI: the template's as Windows made it for the
  // DPI the dialog started at, otherwise one of our own scaled from it.
  void UseFontFor(UINT Dpi) {
    HFONT old = OwnFont, oldUnderline = UnderlineFont;
    LOGFONTW lf = BaseFont;
    if (Dpi == InitialDpi) {
      OwnFont = nullptr;
      Font = TemplateFont;
    } else {
      lf.lfHeight = MulDiv(BaseFont.lfHeight, static_cast<int>(Dpi), static_cast<int>(InitialDpi));
      OwnFont = CreateFontIndirectW(&lf);
      Font = OwnFont;
    }
    lf.lfUnderline = TRUE;
    UnderlineFont = CreateFontIndirectW(&lf);
    for (size_t i = 0; i < Desc.Controls.size(); ++i)
      if (HWND h = GetDlgItem(Dlg, IdOf(i))) {
        bool underlined = std::find(Underlined.begin(), Underlined.end(), h) != Underlined.end();
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(underlined ? UnderlineFont : Font), FALSE);
      }
    if (old) DeleteObject(old);
    if (oldUnderline) DeleteObject(oldUnderline);
  }

  // Places every control for a DPI; returns the dialog's window size.
  SIZE LayOut(UINT Dpi) {
    std::vector<win32::ContentSize> need(Desc.Controls.size());
    for (size_t i = 0; i < Desc.Controls.size(); ++i)
      if (HWND h = GetDlgItem(Dlg, IdOf(i))) need[i] = ContentOf(h, Desc.Controls[i].Kind, Font, Dpi);
    win32::DialogLayout l = win32::LayOutDialog(Desc, Dpi / 96.0, need);
    for (size_t i = 0; i < Desc.Controls.size(); ++i)
      if (HWND h = GetDlgItem(Dlg, IdOf(i))) {
        const Rect& r = l.Controls[i];
        MoveWindow(h, r.Left, r.Top, r.Width(), r.Height(), FALSE);
      }
    RedrawWindow(Dlg, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    return WindowSizeFor(Dlg, l.ClientWidth, l.ClientHeight, Dpi);
  }

  // Moved to a monitor of another DPI (or that monitor's scale changed):
  // new font, new layout, at the place Windows suggests.
  void DpiChanged(UINT Dpi, const RECT& Suggested) {
    UseFontFor(Dpi);
    SIZE size = LayOut(Dpi);
    SetWindowPos(Dlg, nullptr, Suggested.left, Suggested.top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  }

  ~Win32Dialog() override {
    for (HWND h : Links) RemoveWindowSubclass(h, LinkProc, 1);
    if (UnderlineFont) DeleteObject(UnderlineFont);
    if (OwnFont) DeleteObject(OwnFont);
  }

  std::string NameOf(int Id) const {
    for (size_t i = 0; i < Desc.Controls.size(); ++i)
      if (IdOf(i) == Id) return Desc.Controls[i].Name;
    return std::string();
  }

  static LRESULT CALLBACK LinkProc(HWND H, UINT Msg, WPARAM W, LPARAM L, UINT_PTR, DWORD_PTR Ref) {
    auto* d = reinterpret_cast<Win32Dialog*>(Ref);
    switch (Msg) {
      case WM_SETCURSOR:
        SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));  // IDC_HAND
        return TRUE;
      case WM_MOUSEMOVE:
        if (!d->Hovered) {
          d->Hovered = H;
          TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, H, 0};
          TrackMouseEvent(&t);
          std::string name = d->NameOf(GetDlgCtrlID(H));
          d->Guard([d, name] { d->Events.MouseEnter(name); });
        }
        break;
      case WM_MOUSELEAVE:
        if (d->Hovered == H) {
          d->Hovered = nullptr;
          std::string name = d->NameOf(GetDlgCtrlID(H));
          d->Guard([d, name] { d->Events.MouseLeave(name); });
        }
        break;
      default:
        break;
    }
    return DefSubclassProc(H, Msg, W, L);
  }

  static INT_PTR CALLBACK Proc(HWND D, UINT Msg, WPARAM W, LPARAM L) {
    if (Msg == WM_INITDIALOG) {
      SetWindowLongPtrW(D, DWLP_USER, L);
      reinterpret_cast<Win32Dialog*>(L)->Init(D);
      return TRUE;  // the first control in tab order gets the focus
    }
    auto* d = reinterpret_cast<Win32Dialog*>(GetWindowLongPtrW(D, DWLP_USER));
    if (!d) return FALSE;
    switch (Msg) {
      case WM_COMMAND: {
        int id = LOWORD(W), code = HIWORD(W);
        std::string name = d->NameOf(id);
        if (name.empty()) return FALSE;
        // Clicks of buttons and check boxes; STN_CLICKED of a link label
        // (BN_CLICKED and STN_CLICKED are both 0); Enter and Esc come as
        // IDOK and IDCANCEL.
        if (code == BN_CLICKED) {
          d->Guard([d, name] { d->Events.Click(name); });
          return TRUE;
        }
        return FALSE;
      }
      case WM_CTLCOLORSTATIC: {
        HWND h = reinterpret_cast<HWND>(L);
        for (HWND link : d->Links)
          if (link == h) {
            HDC dc = reinterpret_cast<HDC>(W);
            SetTextColor(dc, LinkColour());
            SetBkMode(dc, TRANSPARENT);
            return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
          }
        return FALSE;
      }
      case WM_DPICHANGED:
        d->DpiChanged(HIWORD(W), *reinterpret_cast<const RECT*>(L));
        SetWindowLongPtrW(D, DWLP_MSGRESULT, 0);
        return TRUE;
      case WM_CLOSE:
        // The close box: no event, nothing stored.
        EndDialog(D, IDCANCEL);
        return TRUE;
      default:
        return FALSE;
    }
  }

  const DialogDesc& Desc;
  DialogEvents& Events;
  HWND Dlg = nullptr;
  HFONT Font = nullptr;           // the controls' font now
  HFONT TemplateFont = nullptr;   // the template's, made by Windows (null: the system font)
  HFONT OwnFont = nullptr;        // made for a DPI the template's is not for
  HFONT UnderlineFont = nullptr;  // Font underlined
  LOGFONTW BaseFont{};            // the template's font, or the GUI font without one
  UINT InitialDpi = 96;           // the DPI the dialog was made at
  std::vector<HWND> Links;
  std::vector<HWND> Underlined;
  HWND Hovered = nullptr;
  bool Closing = false;
};

// An empty dialog template, for a program without the dialog resource.
std::vector<WORD> EmptyTemplate() {
  std::vector<WORD> t(sizeof(DLGTEMPLATE) / sizeof(WORD) + 3, 0);
  auto* d = reinterpret_cast<DLGTEMPLATE*>(t.data());
  d->style = DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  return t;  // no menu, default class, empty title
}

}  // namespace

bool RunDialog(const DialogDesc& Desc, DialogEvents& Events, std::uintptr_t Owner) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  Win32Dialog dialog(Desc, Events);
  HINSTANCE inst = GetModuleHandleW(nullptr);
  // Only a top-level window can own the dialog; a child handle would give
  // its top-level ancestor as the owner.
  HWND owner = reinterpret_cast<HWND>(Owner);
  if (owner && IsWindow(owner))
    owner = GetAncestor(owner, GA_ROOT);
  else
    owner = nullptr;
  const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  // DialogBox disables the owner while the dialog runs and enables it again.
  INT_PTR rc;
  if (FindResourceW(inst, L"FRMCONFIG", MAKEINTRESOURCEW(5))) {  // RT_DIALOG
    rc = DialogBoxParamW(inst, L"FRMCONFIG", owner, Win32Dialog::Proc, reinterpret_cast<LPARAM>(&dialog));
  } else {
    std::vector<WORD> t = EmptyTemplate();
    rc = DialogBoxIndirectParamW(inst, reinterpret_cast<DLGTEMPLATE*>(t.data()), owner, Win32Dialog::Proc,
                                 reinterpret_cast<LPARAM>(&dialog));
  }
  if (owner && IsWindow(owner)) {
    // The owner lives in another program: make sure it is usable again and
    // has the activation back, not whatever window lies below the dialog.
    if (ownerWasEnabled && !IsWindowEnabled(owner)) EnableWindow(owner, TRUE);
    SetForegroundWindow(owner);
  }
  return rc != -1;
}

bool ShowErrorBox(const std::string& Caption, const std::string& Text) {
  MessageBoxW(nullptr, WindowsText(Text).c_str(), win32::Widen(Caption).c_str(), MB_OK | MB_ICONERROR);
  return true;
}

}  // namespace plat
