// The settings dialog's form, frmConfig: its layout and its handlers. The
// handlers are plain code over plat::DialogView, so the platform's dialog
// (GTK or Win32) drives them and tests can call them directly.
#pragma once

#include <string>

#include "dialog.h"
#include "settings.h"

class TfrmConfig : public plat::DialogEvents {
public:
  // The web address shown and opened by lLink.
  static const char* const WebAddress;
  // The form resource: caption, client size, the controls in tab order.
  static plat::DialogDesc Form();

  void FormCreate();
  void cbShowTimeClick();
  void cbShowTrailsClick();
  void OKClick();
  void CancelClick();
  void lLinkClick();
  void lLinkMouseEnter();
  void lLinkMouseLeave();

  // plat::DialogEvents: routes each control's events to its handler.
  void Create(plat::DialogView& View) override;
  void Click(const std::string& Control) override;
  void MouseEnter(const std::string& Control) override;
  void MouseLeave(const std::string& Control) override;

  // What the boxes show; loaded when the form is created, stored by OK.
  TSettings Settings;

private:
  plat::DialogView* View = nullptr;
};
