// The check of one run, shared by the files that hold its parts: the
// fake's state before the run, and the Checker that compares the state
// after it and the messages with the reference.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/property/Adversary.h"
#include "tests/property/model/Shared.h"

namespace kestrelvin::model {

using testing::FakePlatform;

struct Snapshot {
  std::map<std::u16string, std::uint32_t> files;  // folded path -> attributes
  std::vector<FakePlatform::Object> objects;
  std::set<std::string> keys;
  decltype(FakePlatform::settings) settings;

  explicit Snapshot(const FakePlatform& platform)
      : objects(platform.Objects()), keys(platform.Keys()), settings(platform.settings) {
    for (const FakePlatform::Object& object : objects) files[object.path] = object.attributes;
  }
};

class Checker {
 public:
  Checker(const Case& c, FakePlatform& platform, const Snapshot& before, Outcome& outcome,
          const Adversary* adversary)
      : c_(c), platform_(platform), before_(before), outcome_(outcome), adversary_(adversary) {}

  void Fail(const std::string& what) { outcome_.failures.push_back(what); }

  void Check();

 private:
  bool Raced() const { return adversary_ && adversary_->Moves() > 0; }

  // One line of the report, matched against what the run could name.
  struct Item {
    int candidate;  // index into candidates_
    bool forSafety;  // left for safety, for whatever reason
    bool notFound = false;  // a folder named with " (not found)"
    bool outside = false;   // a group named as not in the Start menu
    std::u16string holds;   // a group named as holding this file, not a shortcut
    std::u16string userFolder;  // a folder named as holding the user's own
    bool unseen = false;    // a group named as holding what could not be read
  };

  // The value that named each of the folders the message may say apart as
  // the machine's: the Path, the record, the group.
  enum ValueKind { kPathValue, kRecordValue, kLocationValue, kGroupValue, kValues };

  // Run.cpp
  std::vector<const Named*> Removable() const;
  std::vector<const Named*> Opened() const;

  // StateChecks.cpp
  void CheckFiles(const Snapshot& before, const Snapshot& after);
  void CheckFilesPutInTheGroup(const Snapshot& after);
  void FailOutside(const std::string& what);
  template <class Allowed>
  void CheckObjects(const Snapshot& before, const Snapshot& after, Allowed allowed);
  void CheckLinksNotFollowed();
  static std::string AsciiFold(std::string text);
  void CheckRegistryAndSettings(const Snapshot& before, const Snapshot& after);

  // MessageChecks.cpp
  void CheckMessages();
  std::optional<std::vector<std::u16string>> ReadLines(const std::u16string& text, const std::string& what);
  std::u16string ValueText(int value) const;
  static std::u16string Shortened(std::u16string text);
  void TakeMachineParagraphs(std::vector<std::u16string>& lines);

  // ReportParser.cpp
  bool ParseItems(const std::vector<std::u16string>& lines, std::vector<Item>& items);
  const Item* Find(const std::vector<Item>& items, int candidate) const;

  // ItemChecks.cpp
  void CheckFolderItem(const std::vector<Item>& items, int index, const Named& named,
                       const char* what, int value);
  bool ExistsExactly(const std::u16string& path) const;
  void CheckHoldsItem(const Item& item, const Named& named, const std::string& label);
  void CheckUnseenItem(const Named& named, const std::string& label);
  void CheckUserFolderItem(const Item& item, const std::u16string& text, bool holds,
                           const std::string& label);
  bool RecordHoldsUserFolder(const std::u16string& text) const;
  bool NamedElsewhere(const std::vector<Item>& items, int index, const std::u16string& text) const;
  static bool PlainPlace(const std::u16string& text);
  bool LinkOnTheWay(const std::u16string& location) const;
  std::u16string OwnGroupText() const;
  void CheckPlainPlace(const std::vector<Item>& items, int index, const std::u16string& text,
                       const char* what, bool mayBeSkipped);
  void CheckRecordedItem(const std::vector<Item>& items);
  void CheckItems(const std::vector<Item>& items);

  const Case& c_;
  FakePlatform& platform_;
  const Snapshot& before_;
  Outcome& outcome_;
  const Adversary* adversary_;
  std::optional<Named> install_, group_;
  std::vector<std::u16string> candidates_;
  bool said_[kValues] = {};
  bool machine_[kValues] = {};
  int installIndex_ = -1, recordedIndex_ = -1, otherIndex_ = -1, groupIndex_ = -1,
      ownGroupIndex_ = -1, settingsIndex_ = -1, keyIndex_ = -1, notFoundIndex_ = -1,
      unreadablePathIndex_ = -1, unreadableGroupIndex_ = -1;
};

}  // namespace kestrelvin::model
