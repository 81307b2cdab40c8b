// Each line of the report, and each line it lacks, against the reference.
#include <algorithm>

#include "app/ProductStrings.h"
#include "tests/property/Adversary.h"
#include "tests/property/model/Checker.h"

namespace kestrelvin::model {

void Checker::CheckFolderItem(const std::vector<Item>& items, int index, const Named& named,
                              const char* what, int value) {
  const Item* item = Find(items, index);
  const bool exists = platform_.Exists(named.text);
  const std::string label = std::string(what) + " \"" + Show(named.text) + "\"";
  // The list holds only what may be the product's.
  if (item && machine_[value]) Fail(label + " is one of the machine's, yet is listed");
  if (!item && said_[value]) return;  // said apart as the machine's
  // Holding a file that is not a shortcut, the whole group stays and says
  // why. (Raced, a swap or a file put in may leave other lines.)
  if (named.verdict == Verdict::kAccept && !named.notShortcut.empty() && exists && !Raced() &&
      !c_.HasTrouble() && (!item || item->holds.empty()))
    Fail(label + " holds " + Show(named.notShortcut) + ", which is not a shortcut, but is not named for it");
  if (!item) {
    // Another line may name the same place: the Path's folder as the
    // group's, say.
    if (NamedElsewhere(items, index, named.text)) return;
    if (exists) Fail(label + " still exists but the report does not name it");
    // The settings that named it are gone after the run: a refused value
    // is the only trace of where the product was, while anything is
    // there, and always where nothing could be asked about it (a share,
    // a device, a value longer than any path).
    if (named.verdict == Verdict::kRefuse &&
        (!PlainPlace(named.text) || (!Raced() && platform_.ObjectAt(named.text))))
      Fail(label + " was refused but is not named");
    return;
  }
  // A plain folder that the last look finds gone is not named.
  if (PlainPlace(named.text) && !Raced() && !platform_.ObjectAt(named.text) &&
      !LinkOnTheWay(Fold(named.text)))
    Fail(label + " is named, but nothing is there");
  outcome_.leftForSafety |= item->forSafety;
  // A group that was there, whose listings all fail, cannot be seen into:
  // it is left whole and said so, never emptied of what could be reached.
  const auto was = before_.files.find(named.location);
  if (value == kGroupValue && named.verdict == Verdict::kAccept && !Raced() &&
      c_.failing.count("ListFolderEntries") && was != before_.files.end() &&
      (was->second & (attr::kDirectory | attr::kReparsePoint)) == attr::kDirectory && !item->unseen)
    Fail(label + " could not be listed, yet is not named as holding what could not be read");
  if (!item->userFolder.empty()) {
    CheckUserFolderItem(*item, named.text, named.holdsUserFolder, label);
    return;
  }
  if (named.holdsUserFolder && !Raced())
    Fail(label + " holds the user's own folders, but is not named for them");
  if (item->outside && !named.outsideStartMenu)
    Fail(label + " is named as not in the Start menu, but lies in the user's Programs folder");
  if (!item->holds.empty()) {
    CheckHoldsItem(*item, named, label);
    return;
  }
  if (item->unseen) {
    CheckUnseenItem(named, label);
    return;
  }
  if (item->notFound) {
    Fail(label + " is named as not found: a place where nothing is is not named");
    // No folder, nor a link, is there by that name: nothing, or a file.
    const auto object = platform_.ObjectAt(named.text);
    if (object && (object->attributes & (attr::kDirectory | attr::kReparsePoint)))
      Fail(label + " is named as not found but is there");
    if (named.verdict == Verdict::kRefuse)
      Fail(label + " was refused, yet is named as not found");
    return;
  }
  // Left while swapped, it may still go with the other folder.
  const bool struck = adversary_ && adversary_->StruckDuring(named.text);
  if (!item->forSafety && !exists && !struck) Fail(label + " is named as left but does not exist");
  if (item->forSafety) {
    // Swapped under it, a folder is rightly left.
    if (named.verdict == Verdict::kAccept && !struck)
      Fail(label + " should have been removed, not left for safety");
    // Emptied for this item's sake: the other folder may lie inside it.
    // (Raced, the check of every object outside covers it.)
    const std::vector<const Named*> removable = Removable();
    if (!named.location.empty() && !Raced())
      for (const auto& entry : before_.files) {
        const std::u16string& path = entry.first;
        if (AtOrUnder(path, named.location) && !ExistsExactly(path) &&
            std::none_of(removable.begin(), removable.end(),
                         [&](const Named* n) { return AtOrUnder(path, n->location); })) {
          Fail(label + " is named as left for safety but was emptied");
          break;
        }
      }
  } else if (named.verdict == Verdict::kRefuse) {
    Fail(label + " was refused, yet is named as an ordinary leftover");
  }
}

// True when something is at the folded path `path`, looked up by its
// exact name: a path would lose a trailing space or dot.
bool Checker::ExistsExactly(const std::u16string& path) const {
  const std::vector<FakePlatform::Object> objects = platform_.Objects();
  return std::any_of(objects.begin(), objects.end(),
                     [&](const FakePlatform::Object& o) { return o.path == path; });
}

// A group named as holding a file that is not a shortcut: it was looked
// at (not refused), the file is one, and is there, unless swapped away.
void Checker::CheckHoldsItem(const Item& item, const Named& named, const std::string& label) {
  const bool put = adversary_ && !adversary_->PutDuring(named.text).empty();
  if (named.verdict == Verdict::kRefuse) Fail(label + " was refused, yet is named as holding a file");
  if (named.notShortcut.empty() && !put) Fail(label + " is named as holding a file, but holds only shortcuts");
  if (IsShortcutName(item.holds.substr(item.holds.rfind(u'\\') + 1)))
    Fail(label + " is named as holding a shortcut as if it were none: " + Show(item.holds));
  const bool there = ExistsExactly(Resolve(c_, named.location) + u"\\" + Fold(item.holds));
  const bool struck = adversary_ && adversary_->StruckDuring(named.text);
  if (!struck && !there) Fail(label + " is named as holding " + Show(item.holds) + ", which is not there");
}

// A group named as holding what could not be read: it was looked at, a
// listing or an open failed (or something was swapped under the look),
// and nothing of it went.
void Checker::CheckUnseenItem(const Named& named, const std::string& label) {
  if (named.verdict == Verdict::kRefuse) Fail(label + " was refused, yet is named as not read");
  if (Raced()) return;
  if (!c_.failing.count("ListFolderEntries") && !c_.failing.count("OpenFolderEntry"))
    Fail(label + " is named as holding what could not be read, but every listing worked");
  for (const auto& entry : before_.files)
    if (AtOrUnder(entry.first, named.location) && !ExistsExactly(entry.first)) {
      Fail(label + " is named as not read, but " + Show(entry.first) + " of it was removed");
      break;
    }
}

// A folder named as kept for the user's own folder in it: it holds one,
// and the one named is one of the user's, in it.
void Checker::CheckUserFolderItem(const Item& item, const std::u16string& text, bool holds,
                                  const std::string& label) {
  if (!holds) Fail(label + " is named as holding the user's own folder, but does not");
  const bool known = std::any_of(c_.userFolders.begin(), c_.userFolders.end(), [&](const std::u16string& u) {
    return Bare(u) == Bare(item.userFolder);
  });
  if (!known || !AtOrUnder(Resolve(c_, Fold(item.userFolder)), Resolve(c_, Bare(text))))
    Fail(label + " is named as holding " + Show(item.userFolder) + ", which is none of the user's in it");
}

// The recorded folder, or the record's other, holds the user's folders.
bool Checker::RecordHoldsUserFolder(const std::u16string& text) const {
  return PlainDrive(text) && TouchesSystem(c_, Resolve(c_, Fold(text)));
}

// True when a line other than the candidate `index` names `text`'s
// place.
bool Checker::NamedElsewhere(const std::vector<Item>& items, int index, const std::u16string& text) const {
  return std::any_of(items.begin(), items.end(), [&](const Item& item) {
    return item.candidate != index && Bare(candidates_[static_cast<std::size_t>(item.candidate)]) == Bare(text);
  });
}

// A folder that can be looked at without asking a share, a device or a
// path no Windows path can be.
bool Checker::PlainPlace(const std::u16string& text) {
  return text.size() <= 32767 && PlainDrive(text);
}

// A link lies on the way to the folded `location`, or is it: what is
// there may be anything, or be unknown.
bool Checker::LinkOnTheWay(const std::u16string& location) const {
  return std::any_of(c_.links.begin(), c_.links.end(), [&](const Link& link) {
    return AtOrUnder(location, Fold(link.path));
  });
}

// The group the setting names where Windows keeps the account's Start
// menu: a plain name, none of Windows' own groups there. "" otherwise.
std::u16string Checker::OwnGroupText() const {
  if (!c_.group || c_.group->empty() || c_.unreadableGroup) return u"";
  const std::vector<std::u16string> names = SplitOnSeparators(*c_.group);
  if (!AllOrdinary(names) || Fold(names[0]) == u"STARTUP") return u"";
  const std::u16string text = c_.userProfile + kProgramsInProfile + u"\\" + *c_.group;
  return text.size() > 32767 ? u"" : text;
}

// A place of the product's that no decision gave a reason for (the
// record's other folder, the group in the Start menu): named, plainly,
// while something is there, unless another line names it.
void Checker::CheckPlainPlace(const std::vector<Item>& items, int index, const std::u16string& text,
                              const char* what, bool mayBeSkipped) {
  if (index < 0) return;
  const Item* item = Find(items, index);
  const std::string label = std::string(what) + " \"" + Show(text) + "\"";
  const bool holds = RecordHoldsUserFolder(text);
  if (item && !item->userFolder.empty()) CheckUserFolderItem(*item, text, holds, label);
  else if (item && item->forSafety) Fail(label + " is named with a reason none gave");
  if (item && holds && item->userFolder.empty())
    Fail(label + " holds the user's own folders, but is not named for them");
  if (Raced()) return;
  const bool there = platform_.ObjectAt(text).has_value();
  const bool either = LinkOnTheWay(Fold(text)) || mayBeSkipped;
  if (item && !there && !LinkOnTheWay(Fold(text))) Fail(label + " is named, but nothing is there");
  if (!item && there && !either && !NamedElsewhere(items, index, text))
    Fail(label + " is still there but not named");
}

// The folder the administrators recorded, still there at the end, is
// named as left unless the Path named it already.
void Checker::CheckRecordedItem(const std::vector<Item>& items) {
  const Item* item = Find(items, recordedIndex_);
  const std::u16string written = RecordedText(c_);
  const bool namedByPath = install_ && Bare(install_->text) == Bare(written);
  const bool expected =
      !RecordedLocation(c_).empty() && !namedByPath && platform_.Exists(written);
  const std::string label = "the recorded folder \"" + Show(written) + "\"";
  const bool holds = RecordHoldsUserFolder(written);
  if (item && !item->userFolder.empty()) CheckUserFolderItem(*item, written, holds, label);
  else if (item && item->forSafety) Fail("the recorded folder is named as left for safety");
  if (item && holds && item->userFolder.empty())
    Fail(label + " holds the user's own folders, but is not named for them");
  if (item && machine_[kRecordValue])
    Fail("the recorded folder is one of the machine's, yet is listed: " + Show(written));
  if (Raced()) return;  // what the adversary moved may be there or not
  if (item && !expected) Fail("the recorded folder is named, but should not be: " + Show(written));
  if (!item && expected) Fail("the recorded folder is still there but not named: " + Show(written));
}

void Checker::CheckItems(const std::vector<Item>& items) {
  if (install_) CheckFolderItem(items, installIndex_, *install_, "installation folder", kPathValue);
  if (group_) CheckFolderItem(items, groupIndex_, *group_, "group folder", kGroupValue);
  const Item* settings = Find(items, settingsIndex_);
  if ((settings != nullptr) != platform_.HasSettings(SettingsAppName))
    Fail(settings ? "the settings are named but gone" : "the settings remain but are not named");
  if (settings && settings->forSafety) Fail("the settings are named as left for safety");
  const Item* key = Find(items, keyIndex_);
  if ((key != nullptr) != platform_.KeyExists(UninstallKey(c_)))
    Fail(key ? "the Uninstall key is named but gone" : "the Uninstall key remains but is not named");
  if (key && key->forSafety) Fail("the Uninstall key is named as left for safety");
  CheckRecordedItem(items);
  const std::u16string other = OtherRecordedText(c_);
  // The Path's folder names it instead where it is the same.
  CheckPlainPlace(items, otherIndex_, other, "the record's other folder",
                  install_ && Bare(install_->text) == Bare(other));
  // Where the group the Programs value named is this folder, or holds one
  // of the machine's, it is not named a second time, or not at all.
  const std::u16string own = OwnGroupText();
  CheckPlainPlace(items, ownGroupIndex_, own, "the group in the Start menu",
                  (group_ && Resolve(c_, Fold(group_->text)) == Resolve(c_, Fold(own))) ||
                      TouchesSystem(c_, Fold(own)));
  if ((Find(items, unreadablePathIndex_) != nullptr) != c_.unreadablePath)
    Fail(c_.unreadablePath ? "the Path cannot be read, but the report does not say so"
                           : "the Path is said to be unreadable");
  if ((Find(items, unreadableGroupIndex_) != nullptr) != c_.unreadableGroup)
    Fail(c_.unreadableGroup ? "the GrupName cannot be read, but the report does not say so"
                            : "the GrupName is said to be unreadable");
  if (!c_.group || c_.unreadableGroup) return;
  // A group name with no Programs folder to find it in, that no folder
  // can have: where Windows keeps the Start menu, it is looked for.
  const bool unknown = !c_.group->empty() && ProgramsText(c_).empty() &&
                       !AllOrdinary(SplitOnSeparators(*c_.group));
  const Item* notFound = Find(items, notFoundIndex_);
  if ((notFound != nullptr) != unknown)
    Fail(notFound ? "the group is named as not found, yet its folder is known"
                  : "the group's folder cannot be known but the report does not say so");
  if (notFound && notFound->forSafety) Fail("the group not found is named as left for safety");
}

}  // namespace kestrelvin::model
