// The settings dialog's handlers, driven through a recording view.
#include <map>
#include <string>
#include <vector>

#include "config_form.h"
#include "registry.h"
#include "settings_store.h"
#include "store_fixture.h"

namespace {

// Records what the form does to the dialog: check states, underlines, close count and opened
// texts; a control never set reads as unchecked.
class FakeView : public plat::DialogView {
public:
  bool Checked(const std::string& Control) const override {
    auto it = Boxes.find(Control);
    return it != Boxes.end() && it->second;
  }
  void SetChecked(const std::string& Control, bool On) override { Boxes[Control] = On; }
  void SetUnderline(const std::string& Control, bool On) override { Underlined[Control] = On; }
  void Close() override { ++Closes; }
  void ShellOpen(const std::string& Text) override { Opened.push_back(Text); }

  std::map<std::string, bool> Boxes;
  std::map<std::string, bool> Underlined;
  int Closes = 0;
  std::vector<std::string> Opened;
};

// Each test starts from the fixture's store and a form already created on the fake view, so Create
// has read whatever the store held then.
class ConfigFormTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    Form.Create(View);
  }

  // The user clicks a check box: the control changes, then its event fires.
  void Toggle(const std::string& box) {
    // A box not yet in the map reads false through operator[], so its first toggle ticks it.
    View.Boxes[box] = !View.Boxes[box];
    Form.Click(box);
  }

  // Reads the settings back from the store, not from the form, to show what OK actually wrote.
  TSettings Stored() {
    TSettings s{false, false};
    LoadSettings(s);
    return s;
  }

  FakeView View;
  TfrmConfig Form;
};

TEST_F(ConfigFormTest, OpensWithBothTickedWhenNothingIsStored) {
  EXPECT_TRUE(View.Boxes["cbShowTime"]);
  EXPECT_TRUE(View.Boxes["cbShowTrails"]);
  EXPECT_TRUE(Form.Settings.ShowTime);
  EXPECT_TRUE(Form.Settings.ShowTrail);
}

TEST_F(ConfigFormTest, OpensWithTheStoredPair) {
  // Saving after SetUp needs a second Create for the form to pick the stored pair up.
  SaveSettings(TSettings{true, false});
  Form.Create(View);
  EXPECT_FALSE(View.Boxes["cbShowTime"]);
  EXPECT_TRUE(View.Boxes["cbShowTrails"]);
}

TEST_F(ConfigFormTest, BoxesEditSettingsAtOnceOkStoresAndCloses) {
  Toggle("cbShowTime");
  EXPECT_FALSE(Form.Settings.ShowTime);
  EXPECT_TRUE(Form.Settings.ShowTrail);
  Toggle("cbShowTrails");
  // Two toggles bring the box back, and the setting follows each click.
  Toggle("cbShowTrails");
  EXPECT_TRUE(Form.Settings.ShowTrail);
  EXPECT_EQ(ReadStore(), "<missing>") << "only OK stores";
  EXPECT_EQ(View.Closes, 0);

  Form.Click("OK");
  EXPECT_EQ(View.Closes, 1);
  TSettings s = Stored();
  EXPECT_TRUE(s.ShowTrail);
  EXPECT_FALSE(s.ShowTime);
}

TEST_F(ConfigFormTest, CancelClosesWithoutStoring) {
  SaveSettings(TSettings{false, true});
  Form.Create(View);
  const std::string before = ReadStore();
  Toggle("cbShowTime");
  Toggle("cbShowTrails");
  Form.Click("Cancel");
  EXPECT_EQ(View.Closes, 1);
  EXPECT_EQ(ReadStore(), before);
}

TEST_F(ConfigFormTest, FailedSaveRaisesAndLeavesTheDialogOpen) {
  // A plain file where the config directory should be makes the save under it fail, so OK throws
  // and Close is never reached.
  std::string file = Root + "/plain-file";
  FILE* f = fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  setenv("XDG_CONFIG_HOME", file.c_str(), 1);
  EXPECT_THROW(Form.Click("OK"), plat::RegistryError);
  EXPECT_EQ(View.Closes, 0);
}

TEST_F(ConfigFormTest, LinkUnderlinesWhileHoveredAndOpensItsAddress) {
  // Enter and leave each set the underline, so the state tracks the hover.
  Form.MouseEnter("lLink");
  EXPECT_TRUE(View.Underlined["lLink"]);
  Form.MouseLeave("lLink");
  EXPECT_FALSE(View.Underlined["lLink"]);
  Form.Click("lLink");
  ASSERT_EQ(View.Opened.size(), 1u);
  EXPECT_EQ(View.Opened[0], TfrmConfig::WebAddress);
  const plat::DialogDesc d = TfrmConfig::Form();
  bool shown = false;
  // Only the entry named lLink sets shown; it must carry the address as its caption and be of link
  // kind.
  for (const plat::ControlDesc& c : d.Controls)
    if (c.Name == "lLink") shown = c.Caption == TfrmConfig::WebAddress && c.Kind == plat::ControlKind::Link;
  EXPECT_TRUE(shown) << "the link shows the address it opens";
}

}  // namespace
