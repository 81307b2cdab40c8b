// Start-up and the main window's events, against the fake platform.
#include <gtest/gtest.h>

#include "app/ProductStrings.h"
#include "app/basGeneral.h"
#include "app/frmPrincipal.h"
#include "tests/fake/FakePlatform.h"

namespace kestrelvin {
namespace {

using testing::FakePlatform;

const std::u16string kQuestion =
    u"Are you sure to uninstall QuintelMarrow\u00A9 ActiveX control?";

TEST(ProductStrings, ReadAsTheUserSeesThem) {
  EXPECT_EQ(ApplicationTitle, u"QuintelMarrow\u00A9 ActiveX control Uninstall");
  EXPECT_EQ(UninstallKeyPath,
            u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
            u"QuintelMarrow\u00A9 6.5 ActiveX control");
}

TEST(Main, EndsSilentlyBesideAnotherCopy) {
  FakePlatform platform;
  platform.previousInstance = true;
  frmPrincipal form(platform);
  Main(platform, form);
  EXPECT_EQ(platform.calls, std::vector<std::string>{"IsPreviousInstanceRunning"})
      << platform.ToString();
  EXPECT_TRUE(platform.title.empty());
}

TEST(Main, OkShowsTheWindowWithItsLabelsSet) {
  FakePlatform platform;
  frmPrincipal form(platform);
  Main(platform, form);
  const std::vector<std::string> expected = {
      "IsPreviousInstanceRunning",
      "SetApplicationTitle QuintelMarrow\u00A9 ActiveX control Uninstall",
      "ShowMessage 33 Are you sure to uninstall QuintelMarrow\u00A9 ActiveX control?",
      "LoadForm frmPrincipal",
      "SetControlText frmPrincipal.lblTitulo QuintelMarrow\u00A9 ActiveX control Uninstall",
      "SetControlText frmPrincipal.lblComent Press the Uninstall button to remove "
      "QuintelMarrow\u00A9 ActiveX control",
      "ShowForm frmPrincipal",
  };
  EXPECT_EQ(platform.calls, expected) << platform.ToString();
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].title, ApplicationTitle);
  EXPECT_EQ(platform.messages[0].text, kQuestion);
  EXPECT_TRUE(platform.FormLoaded("frmPrincipal"));
}

TEST(Main, AnythingButOkEndsWithoutAWindow) {
  for (int answer : {mb::kResultCancel, 0}) {
    FakePlatform platform;
    platform.answers = {answer};
    frmPrincipal form(platform);
    Main(platform, form);
    EXPECT_FALSE(platform.FormLoaded("frmPrincipal")) << platform.ToString();
    EXPECT_EQ(platform.calls.back(), platform.calls[2]) << platform.ToString();
  }
}

// The user has said yes: a window that cannot open must not end the
// program silently, as if the uninstall had been done.
TEST(Main, AWindowThatCannotOpenIsReportedAndNothingIsRemoved) {
  FakePlatform platform;
  platform.AddFile(u"C:\\Program Files\\QuintelMarrow\\a.ocx");
  platform.settings[SettingsAppName][u"General"][u"Path"] = u"C:\\Program Files\\QuintelMarrow\\";
  platform.failing.insert("LoadForm");
  const auto before = platform.Paths();
  frmPrincipal form(platform);
  Main(platform, form);
  EXPECT_FALSE(platform.FormLoaded("frmPrincipal"));
  ASSERT_EQ(platform.messages.size(), 2u) << platform.ToString();
  EXPECT_EQ(platform.messages[1].text,
            u"QuintelMarrow\u00A9 ActiveX control could not be uninstalled: its window could not be "
            u"opened. Nothing was removed.");
  EXPECT_EQ(platform.messages[1].style, mb::kOk | mb::kIconExclamation);
  EXPECT_EQ(platform.Paths(), before);
  EXPECT_EQ(platform.settings.size(), 1u);
}

TEST(frmPrincipal, CancelUnloadsAndChangesNothing) {
  FakePlatform platform;
  platform.AddFile(u"C:\\Program Files\\QuintelMarrow\\a.ocx");
  platform.settings[SettingsAppName][u"General"][u"Path"] = u"C:\\Program Files\\QuintelMarrow\\";
  const auto before = platform.Paths();
  frmPrincipal form(platform);
  Main(platform, form);
  platform.Click("frmPrincipal", "cmdCancel");
  EXPECT_FALSE(platform.FormLoaded("frmPrincipal"));
  EXPECT_EQ(platform.calls.back(), "UnloadForm frmPrincipal");
  EXPECT_EQ(platform.Paths(), before);
  EXPECT_EQ(platform.settings.size(), 1u);
}

TEST(frmPrincipal, SpecMatchesTheDesignedLayout) {
  const FormSpec& spec = frmPrincipal::Spec();
  EXPECT_EQ(spec.clientWidth, 5340);
  EXPECT_EQ(spec.clientHeight, 1785);
  EXPECT_FALSE(spec.titleBar);
  EXPECT_FALSE(spec.showInTaskbar);
  struct Expected {
    const char* name;
    int left, top, width, height, tabIndex;
  };
  const Expected table[] = {
      {"Image1", 60, 60, 1125, 1050, -1},     {"lblTitulo", 1320, 120, 660, 210, 1},
      {"Label1", 1320, 420, 75, 225, 4},      {"lblComent", 1560, 480, 3705, 195, 2},
      {"cmdCancel", 2700, 1320, 1215, 375, 3}, {"cmdDesinstal", 4020, 1320, 1215, 375, 0},
  };
  ASSERT_EQ(spec.controls.size(), std::size(table));
  for (const Expected& e : table) {
    const auto control = std::find_if(spec.controls.begin(), spec.controls.end(),
                                      [&](const ControlSpec& c) { return c.name == e.name; });
    ASSERT_NE(control, spec.controls.end()) << e.name;
    EXPECT_EQ((std::vector<int>{control->left, control->top, control->width, control->height,
                                control->tabIndex}),
              (std::vector<int>{e.left, e.top, e.width, e.height, e.tabIndex}))
        << e.name;
  }
  const auto cancels = std::count_if(spec.controls.begin(), spec.controls.end(),
                                     [](const ControlSpec& c) { return c.isCancel; });
  EXPECT_EQ(cancels, 1);
}

}  // namespace
}  // namespace kestrelvin
