// The settings dialog: form frmConfig and its handlers.
#include "fconfig.h"

#include <cstdio>
#include <stdexcept>

#include "config_form.h"
#include "settings_store.h"

const char* const TfrmConfig::WebAddress = "https://snowmere.example.org";

plat::DialogDesc TfrmConfig::Form() {
  using plat::ControlKind;
  plat::DialogDesc d;
  d.Caption = "Settings";
  d.ClientWidth = 294;
  d.ClientHeight = 151;
  // The application's title in the settings mode.
  d.ErrorCaption = "ScreenSaver";
  // Listed in tab order. Each control's first field is the name that Click, MouseEnter and
  // MouseLeave match on, so a renamed control needs the same name there.
  d.Controls = {
      {"cbShowTime", ControlKind::CheckBox, 24, 16, 97, 17, "Show time", false, false},
      {"cbShowTrails", ControlKind::CheckBox, 24, 40, 97, 17, "Show trails", false, false},
      {"OK", ControlKind::Button, 128, 112, 75, 25, "OK", true, false},
      {"Cancel", ControlKind::Button, 208, 112, 75, 25, "Cancel", false, true},
      {"lLink", ControlKind::Link, 88, 80, 123, 13, WebAddress, false, false},
      {"Label1", ControlKind::Label, 24, 80, 52, 13, "Developer:", false, false},
  };
  return d;
}

// Runs once, from Create, after View is set. Both boxes start from the stored values, or checked
// when none are stored.
void TfrmConfig::FormCreate() {
  LoadSettings(Settings);
  View->SetChecked("cbShowTime", Settings.ShowTime);
  View->SetChecked("cbShowTrails", Settings.ShowTrail);
}

// Reads the box after the toggle instead of flipping the field, so Settings follows what the box
// shows.
void TfrmConfig::cbShowTimeClick() { Settings.ShowTime = View->Checked("cbShowTime"); }

void TfrmConfig::cbShowTrailsClick() { Settings.ShowTrail = View->Checked("cbShowTrails"); }

// A failing save throws: the dialog shows the error and stays open.
void TfrmConfig::OKClick() {
  SaveSettings(Settings);
  View->Close();
}

// Closes without saving; the changes the boxes made to Settings go with the form.
void TfrmConfig::CancelClick() { View->Close(); }

void TfrmConfig::lLinkClick() { View->ShellOpen(WebAddress); }

void TfrmConfig::lLinkMouseEnter() { View->SetUnderline("lLink", true); }

void TfrmConfig::lLinkMouseLeave() { View->SetUnderline("lLink", false); }

// View must be stored before FormCreate, which calls through it.
void TfrmConfig::Create(plat::DialogView& V) {
  View = &V;
  FormCreate();
}

// Names that no handler knows, such as Label1, are ignored.
void TfrmConfig::Click(const std::string& Control) {
  if (Control == "cbShowTime") cbShowTimeClick();
  else if (Control == "cbShowTrails") cbShowTrailsClick();
  else if (Control == "OK") OKClick();
  else if (Control == "Cancel") CancelClick();
  else if (Control == "lLink") lLinkClick();
}

void TfrmConfig::MouseEnter(const std::string& Control) {
  if (Control == "lLink") lLinkMouseEnter();
}

void TfrmConfig::MouseLeave(const std::string& Control) {
  if (Control == "lLink") lLinkMouseLeave();
}

// Returns 0 once the dialog closes, whether by OK or Cancel, and 1 when the platform reports no
// display or throws a runtime_error.
int RunSettingsDialog(plat::WindowId Owner) {
  TfrmConfig frmConfig;
  bool shown = false;
  try {
    shown = plat::RunDialog(TfrmConfig::Form(), frmConfig, Owner);
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "snowmere: cannot show the settings: %s\n", e.what());
    return 1;
  }
  if (!shown) {
    std::fprintf(stderr, "snowmere: cannot show the settings: no display\n");
    return 1;
  }
  return 0;
}
