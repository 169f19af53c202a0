// Shows a described dialog whose default button's handler fails, for the
// end-to-end check that a failing handler reports its error in a box and the
// dialog stays open. Esc (Cancel) then ends it; the status is 3 when the
// failing handler ran and Cancel closed the dialog afterwards.
#include <stdexcept>

#include "dialog.h"

namespace {

class Events : public plat::DialogEvents {
public:
  void Create(plat::DialogView& V) override { View = &V; }
  void Click(const std::string& Control) override {
    if (Control == "OK") {
      ++Failures;
      View->Close();  // the failure must cancel this close
      throw std::runtime_error("Failed to set data for 'ShowTrail'");
    }
    if (Control == "Cancel") {
      CancelledAfterFailure = Failures > 0;
      View->Close();
    }
  }
  void MouseEnter(const std::string&) override {}
  void MouseLeave(const std::string&) override {}
  plat::DialogView* View = nullptr;
  int Failures = 0;
  bool CancelledAfterFailure = false;
};

}  // namespace

int main() {
  plat::DialogDesc d;
  d.Caption = "Settings";
  d.ClientWidth = 294;
  d.ClientHeight = 151;
  d.ErrorCaption = "ScreenSaver";
  d.Controls = {
      {"cbShowTime", plat::ControlKind::CheckBox, 24, 16, 97, 17, "Show time", false, false},
      {"cbShowTrails", plat::ControlKind::CheckBox, 24, 40, 97, 17, "Show trails", false, false},
      {"OK", plat::ControlKind::Button, 128, 112, 75, 25, "OK", true, false},
      {"Cancel", plat::ControlKind::Button, 208, 112, 75, 25, "Cancel", false, true},
  };
  Events e;
  if (!plat::RunDialog(d, e)) return 1;
  return e.Failures == 1 && e.CancelledAfterFailure ? 3 : 2;
}
