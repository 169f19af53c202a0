// The bookkeeping every back end of window.h keeps alike: a form's handlers,
// style, caption and shown/closing state; the application's forms, the main
// one (the first created), its title and when its loop is done. A back end
// derives its form and application from these and adds its window system.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "window.h"

namespace plat {

class FormBase : public Form {
public:
  FormBase(const FormStyle& S, FormEvents& E) : Events(E), Style(S) {}

  std::string Caption() const override { return CaptionText; }
  bool CloseRequested() const override { return Closing; }

  FormEvents& Events;
  FormStyle Style;
  std::string CaptionText;
  bool Shown = false;    // Show() ran
  bool Closing = false;  // Close() was asked; the main form's ends Run()
};

// App: the back end's application (derived from this); F: its form, a
// FormBase made from (App&, const FormStyle&, FormEvents&).
template <class App, class F>
class ApplicationBase : public Application {
public:
  std::string Title() const override { return TitleText; }
  void SetShowMainForm(bool Show) override { ShowMainForm = Show; }
  std::unique_ptr<Form> CreateForm(const FormStyle& Style, FormEvents& Events) override {
    auto f = std::make_unique<F>(static_cast<App&>(*this), Style, Events);
    Forms.push_back(f.get());
    if (!MainForm) MainForm = f.get();
    return f;
  }
  void Terminate() override { Terminated = true; }
  int TerminatingSignal() const override { return Signal; }

  // A form is being destroyed; the application ends with its main form.
  void FormGone(F* Gone) {
    Forms.erase(std::remove(Forms.begin(), Forms.end(), Gone), Forms.end());
    if (MainForm == Gone) {
      MainForm = nullptr;
      Terminated = true;
    }
  }
  // Run() is to return: Terminate() was called or the main form is closing.
  bool Done() const { return Terminated || (MainForm && MainForm->Closing); }

  std::vector<F*> Forms;
  F* MainForm = nullptr;
  std::string TitleText;
  bool ShowMainForm = true;
  bool Terminated = false;
  int Signal = 0;  // the termination signal that ended Run(); 0 when none did
};

}  // namespace plat
