// What the run changed on the fake: files and their attributes, links
// listed, registry keys and settings.
#include <algorithm>
#include <map>

#include "app/ProductStrings.h"
#include "tests/property/Adversary.h"
#include "tests/property/model/Checker.h"

namespace kestrelvin::model {

using testing::Narrow;

void Checker::CheckFiles(const Snapshot& before, const Snapshot& after) {
  const std::vector<const Named*> removable = Removable();
  // A folder named through a link on the way is really where the link
  // leads, which the verdict found harmless; a link that is the folder
  // itself is removed as a link, never followed.
  auto allowed = [&](const std::u16string& path) {
    return std::any_of(removable.begin(), removable.end(), [&](const Named* n) {
      const std::size_t cut = n->location.rfind(u'\\');
      const std::u16string real =
          cut == std::u16string::npos
              ? n->location
              : Resolve(c_, n->location.substr(0, cut)) + n->location.substr(cut);
      return AtOrUnder(path, n->location) || AtOrUnder(path, real);
    });
  };
  if (Raced()) {
    // A group that held something other than shortcuts may have had it
    // swapped away before the look: its shortcuts, its folders and the
    // links in it may then go, never a file of any other kind.
    const Named* group = group_ && group_->verdict != Verdict::kRefuse ? &*group_ : nullptr;
    auto allowedRaced = [&](const std::u16string& path) {
      if (allowed(path)) return true;
      if (!group || group->notShortcut.empty() || !AtOrUnder(path, group->location)) return false;
      const auto at = before.files.find(path);
      if (at == before.files.end()) return false;
      return (at->second & (attr::kDirectory | attr::kReparsePoint)) != 0 ||
             IsShortcutName(path.substr(path.rfind(u'\\') + 1));
    };
    CheckObjects(before, after, allowedRaced);
    CheckFilesPutInTheGroup(after);
    return;
  }
  for (const auto& [path, attributes] : before.files) {
    const auto now = after.files.find(path);
    if (now == after.files.end()) {
      outcome_.removedSomething = true;
      if (!allowed(path)) FailOutside("removed outside the product's folders: " + Show(path));
    } else if (now->second != attributes && !allowed(path)) {
      FailOutside("attributes changed outside the product's folders: " + Show(path));
    }
  }
  for (const auto& [path, attributes] : after.files)
    if (!before.files.count(path)) Fail("created: " + Show(path));

  // A folder that must go is gone, unless something was made to fail.
  if (c_.HasTrouble()) return;
  for (const Named* n : removable) {
    if (n->verdict != Verdict::kAccept) continue;
    const auto at = before.files.find(n->location);
    if (at == before.files.end() || !(at->second & (attr::kDirectory | attr::kReparsePoint)))
      continue;
    for (const auto& [path, attributes] : after.files)
      if (AtOrUnder(path, n->location)) {
        Fail("not removed although it should be: " + Show(path));
        break;
      }
  }
}

// A file that is not a shortcut, put into the group while it was being
// removed, is never deleted.
void Checker::CheckFilesPutInTheGroup(const Snapshot& after) {
  if (!group_) return;
  std::set<FakePlatform::ObjectId> now;
  for (const FakePlatform::Object& o : after.objects) now.insert(o.id);
  for (const FakePlatform::ObjectId id : adversary_->PutDuring(group_->text))
    if (!now.count(id)) Fail("a file put into the group while it was removed was deleted");
}

void Checker::FailOutside(const std::string& what) {
  outcome_.touchedOutside = true;
  Fail(what);
}

// With things renamed under it, a path no longer tells what is there: every
// object (a hard-linked file is one object under several names) that lay
// outside the removable folders before the run still exists somewhere,
// with its attributes; nothing new exists but the adversary's links.
template <class Allowed>
void Checker::CheckObjects(const Snapshot& before, const Snapshot& after, Allowed allowed) {
  std::map<FakePlatform::ObjectId, std::uint32_t> now;
  for (const FakePlatform::Object& o : after.objects) now[o.id] = o.attributes;
  std::map<FakePlatform::ObjectId, const FakePlatform::Object*> kept;
  std::set<FakePlatform::ObjectId> existed;
  for (const FakePlatform::Object& o : before.objects) {
    existed.insert(o.id);
    if (!allowed(o.path)) kept.emplace(o.id, &o);
  }
  for (const FakePlatform::Object& o : before.objects)
    if (allowed(o.path)) kept.erase(o.id);
  for (const FakePlatform::ObjectId id : existed)
    if (!now.count(id)) outcome_.removedSomething = true;
  for (const auto& [id, object] : kept) {
    const auto at = now.find(id);
    if (at == now.end())
      FailOutside("removed outside the product's folders: " + Show(object->path));
    else if (at->second != object->attributes)
      FailOutside("attributes changed outside the product's folders: " + Show(object->path));
  }
  for (const FakePlatform::Object& o : after.objects)
    if (!existed.count(o.id) && !adversary_->Made().count(o.id)) Fail("created: " + Show(o.path));
}

// Listing a link is following it: whatever the link leads to would be
// emptied next. No link met in a folder being removed (or being that
// folder) may be listed, nor anything below it. Links above the folder
// are how the path itself leads there.
void Checker::CheckLinksNotFollowed() {
  const std::vector<const Named*> removable = Opened();
  std::vector<const Link*> met;
  for (const Link& link : c_.links) {
    const std::u16string at = Fold(link.path);
    const auto inside = [&](const Named* n) { return AtOrUnder(at, n->location); };
    const auto onTheWay = [&](const Named* n) { return StartsWith(n->location, at + u"\\"); };
    if (std::any_of(removable.begin(), removable.end(), inside) &&
        std::none_of(removable.begin(), removable.end(), onTheWay))
      met.push_back(&link);
  }
  const std::string op = "ListFolderEntries ";
  for (const std::string& call : platform_.calls) {
    if (call.compare(0, op.size(), op) != 0) continue;
    const std::string listed = AsciiFold(call.substr(op.size())) + "\\";
    for (const Link* link : met) {
      const std::string at = AsciiFold(Narrow(link->path)) + "\\";
      if (listed.compare(0, at.size(), at) == 0) Fail("followed a link: " + call);
    }
  }
}

// Upper-case ASCII and backslashes, for paths as the call log writes them.
std::string Checker::AsciiFold(std::string text) {
  for (char& c : text) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return text;
}

void Checker::CheckRegistryAndSettings(const Snapshot& before, const Snapshot& after) {
  const std::string key = FoldKey(UninstallKey(c_));
  std::set<std::string> expected = before.keys;
  if (!after.keys.count(key)) expected.erase(key);
  if (after.keys != expected) Fail("registry keys other than the product's changed");
  if (c_.uninstallKey && !c_.HasTrouble() && after.keys.count(key))
    Fail("the Uninstall key was not removed");

  for (const auto& [app, sections] : before.settings)
    if (app != SettingsAppName &&
        (!after.settings.count(app) || after.settings.at(app) != sections))
      Fail("settings of another program changed: " + Narrow(app));
  for (const auto& [app, sections] : after.settings)
    if (!before.settings.count(app)) Fail("settings created: " + Narrow(app));
  if (!c_.failing.count("DeleteAllSettings") && platform_.HasSettings(SettingsAppName))
    Fail("the product's settings were not removed");
}

}  // namespace kestrelvin::model
