#include "drawer_link.h"

#include "drawer.h"

namespace {

class TDrawerLink : public TViewDrawer {
public:
  TDrawerLink(plat::WindowId Wnd, TEnv& Env, plat::GLDisplay& Display, bool IsPreview, const TSettings& Settings)
      : D(Wnd, &Env, Display, IsPreview, Settings) {}
  plat::WindowId Wnd() const override { return D.Wnd; }
  void MoveCamera(double dt) override { D.MoveCamera(dt); }
  void Render() override { D.Render(); }
  void FollowNext(const TUnitClass& Class) override { D.FollowNext(Class); }
  void SetTarget(TEnvUnit* U) override { D.Target = U; }
  TUnitRef Target() const override { return D.Target; }
  double OrbitAngle() const override { return D.OrbitAngle; }
  void SetOrbitAngle(double A) override { D.OrbitAngle = A; }
  void SetOrbitDist(double Dist) override { D.OrbitDist = Dist; }
  void SetProjection(int W, int H) override { D.SetProjection(W, H); }
  void RenderViews(const std::vector<TView>& Views) override { D.RenderViews(Views); }
  plat::Point ScreenOrigin() const override {
    const plat::Rect r = D.DC->WindowRect();
    return {r.Left, r.Top};
  }
  void SetOverlayLine(const std::string& Utf8) override { D.OverlayLine = Utf8; }
  bool HasContext() const override { return D.RC != 0; }
  bool ClientSize(int& W, int& H) const override {
    const plat::Rect r = D.DC->ClientRect();
    W = r.Width();
    H = r.Height();
    return W > 0 && H > 0;
  }

private:
  TDrawer D;
};

}  // namespace

TDrawerFactory MakeDrawerFactory(plat::GLDisplay& Display) {
  return [&Display](plat::WindowId Wnd, TEnv& Env, bool IsPreview,
                    const TSettings& Settings) -> std::unique_ptr<TViewDrawer> {
    return std::make_unique<TDrawerLink>(Wnd, Env, Display, IsPreview, Settings);
  };
}
