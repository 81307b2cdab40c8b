// Start-up and the main window's events, against the fake platform.
#include <gtest/gtest.h>

#include "app/ProductStrings.h"
#include "app/basGeneral.h"
#include "app/frmPrincipal.h"
#include "tests/fake/FakePlatform.h"

namespace kestrelvin {
namespace {

using testing::FakePlatform;

// Compared with the message as the platform received it, in UTF-16; the expected call lists below
// spell the same text as narrow strings.
const std::u16string kQuestion =
    u"Are you sure to uninstall QuintelMarrow\u00A9 ActiveX control?";

TEST(Main, EndsSilentlyBesideAnotherCopy) {
  FakePlatform platform;
  platform.previousInstance = true;
  frmPrincipal form(platform.Parts());
  Main(platform, form);
  EXPECT_EQ(platform.calls, std::vector<std::string>{"IsPreviousInstanceRunning"})
      << platform.ToString();
  EXPECT_TRUE(platform.title.empty());
  EXPECT_EQ(platform.exitCode, 1618);  // another copy runs
}

TEST(Main, OkShowsTheWindowWithItsLabelsSet) {
  FakePlatform platform;
  frmPrincipal form(platform.Parts());
  // No answer is queued, and the fake then answers OK, which lets Main go on to the window.
  Main(platform, form);
  // Order matters here: both labels are filled between LoadForm and ShowForm, so the window never
  // appears without its text. The lblComent entry is two literals joined into one string, which
  // makes seven calls, not eight.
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
  // An ASSERT, since the next lines index messages[0] and would read past an empty vector.
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].title, ApplicationTitle);
  EXPECT_EQ(platform.messages[0].text, kQuestion);
  EXPECT_TRUE(platform.FormLoaded("frmPrincipal"));
}

TEST(Main, AnythingButOkEndsWithoutAWindow) {
  for (int answer : {mb::kResultCancel, 0}) {
    FakePlatform platform;
    platform.answers = {answer};
    frmPrincipal form(platform.Parts());
    Main(platform, form);
    EXPECT_FALSE(platform.FormLoaded("frmPrincipal")) << platform.ToString();
    EXPECT_EQ(platform.exitCode, 1602);  // cancelled by the user
    // The question is the last thing the program does.
    const std::vector<std::string> expected = {
        "IsPreviousInstanceRunning",
        "SetApplicationTitle QuintelMarrow\u00A9 ActiveX control Uninstall",
        "ShowMessage 33 Are you sure to uninstall QuintelMarrow\u00A9 ActiveX control?",
    };
    EXPECT_EQ(platform.calls, expected) << platform.ToString();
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
  frmPrincipal form(platform.Parts());
  Main(platform, form);
  EXPECT_FALSE(platform.FormLoaded("frmPrincipal"));
  ASSERT_EQ(platform.messages.size(), 2u) << platform.ToString();
  EXPECT_EQ(platform.messages[1].text,
            u"QuintelMarrow\u00A9 ActiveX control could not be uninstalled: its window could not be "
            u"opened. Nothing was removed.");
  EXPECT_EQ(platform.messages[1].style, mb::kOk | mb::kIconExclamation);
  EXPECT_EQ(platform.Paths(), before);
  EXPECT_EQ(platform.settings.size(), 1u);
  EXPECT_EQ(platform.exitCode, 1603);  // the product is all there
}

TEST(frmPrincipal, CancelUnloadsAndChangesNothing) {
  FakePlatform platform;
  platform.AddFile(u"C:\\Program Files\\QuintelMarrow\\a.ocx");
  platform.settings[SettingsAppName][u"General"][u"Path"] = u"C:\\Program Files\\QuintelMarrow\\";
  const auto before = platform.Paths();
  frmPrincipal form(platform.Parts());
  Main(platform, form);
  platform.Click("frmPrincipal", "cmdCancel");
  EXPECT_FALSE(platform.FormLoaded("frmPrincipal"));
  EXPECT_EQ(platform.calls.back(), "UnloadForm frmPrincipal");
  EXPECT_EQ(platform.Paths(), before);
  EXPECT_EQ(platform.settings.size(), 1u);
  EXPECT_EQ(platform.exitCode, 1602);
}

}  // namespace
}  // namespace kestrelvin
