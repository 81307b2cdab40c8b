// One run: the case set up on a fresh fake, the program started, Uninstall
// pressed, and every check of what the run did.
#include <memory>

#include "app/basGeneral.h"
#include "app/frmPrincipal.h"
#include "tests/property/Adversary.h"
#include "tests/property/model/Checker.h"

namespace kestrelvin::model {

void Checker::Check() {
  const Snapshot after(platform_);
  install_ = InstallFolder(c_);
  group_ = GroupFolder(c_);
  CheckFiles(before_, after);
  CheckLinksNotFollowed();
  CheckRegistryAndSettings(before_, after);
  CheckMessages();
  if (platform_.OpenHandles() != 0) Fail("registry handles left open");
  if (platform_.FormLoaded("frmPrincipal")) Fail("the window is still loaded");
  if (platform_.waitPointer) Fail("the wait pointer is still on");
}

// The folders whose trees may lose something: not refused, and, for
// the group, holding nothing but shortcuts.
std::vector<const Named*> Checker::Removable() const {
  std::vector<const Named*> out;
  for (const Named* named : Opened())
    if (named->notShortcut.empty()) out.push_back(named);
  return out;
}

// The folders the program opens and looks into.
std::vector<const Named*> Checker::Opened() const {
  std::vector<const Named*> out;
  for (const auto* named : {&install_, &group_})
    if (*named && (*named)->verdict != Verdict::kRefuse) out.push_back(&**named);
  return out;
}

Outcome RunAndCheck(const Case& c, Adversary* adversary) {
  Outcome outcome;
  const std::unique_ptr<FakePlatform> owned =
      adversary ? adversary->MakePlatform() : std::make_unique<FakePlatform>();
  FakePlatform& platform = *owned;
  SetUp(c, platform);
  if (adversary) adversary->Prepare(platform);
  const Snapshot before(platform);
  if (adversary) adversary->Arm(platform);

  frmPrincipal form(platform.Parts());
  Main(platform, form);
  if (!platform.FormLoaded("frmPrincipal")) {
    outcome.failures.push_back("the window did not open");
  } else {
    platform.Click("frmPrincipal", "cmdDesinstal");
    if (adversary) adversary->Disarm(platform);
    Checker(c, platform, before, outcome, adversary).Check();
  }
  outcome.productFolderGone = !platform.Exists(c.productFolder);
  outcome.groupFolderGone = !platform.Exists(c.groupFolder);
  if (!outcome.failures.empty()) outcome.state = platform.ToString();
  return outcome;
}

}  // namespace kestrelvin::model
