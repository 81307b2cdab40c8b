// The report's lines, each matched against the names the run could give.
#include "app/ProductStrings.h"
#include "tests/property/model/Checker.h"

namespace kestrelvin::model {

// The items, one a line, each read back and matched against the names the
// run could give.
bool Checker::ParseItems(const std::vector<std::u16string>& lines, std::vector<Item>& items) {
  candidates_.clear();
  // In the order the message names them, which settles a tie between
  // two candidates of the same text.
  const auto add = [&](const std::u16string& text) {
    candidates_.push_back(text);
    return static_cast<int>(candidates_.size()) - 1;
  };
  if (install_) installIndex_ = add(Shortened(install_->text));
  recordedIndex_ = add(RecordedText(c_));
  if (!OtherRecordedText(c_).empty()) otherIndex_ = add(OtherRecordedText(c_));
  if (group_) groupIndex_ = add(Shortened(group_->text));
  if (!OwnGroupText().empty()) ownGroupIndex_ = add(OwnGroupText());
  settingsIndex_ = add(platform_.DescribeSettingsLocation(SettingsAppName));
  keyIndex_ = add(u"HKEY_LOCAL_MACHINE\\" + ProductKeyPath(c_));
  if (c_.group) notFoundIndex_ = add(u"the Start-menu group \"" + *c_.group + u"\" (not found)");
  unreadablePathIndex_ =
      add(u"the installation folder named in the settings (the setting could not be read)");
  unreadableGroupIndex_ =
      add(u"the Start-menu group named in the settings (the setting could not be read)");
  // Plain, left for safety, or (the two folders the settings name only)
  // not found.
  // The group also with its reasons: not in the Start menu, holding a
  // file (named between the quotes) that is not a shortcut, or holding
  // what could not be read (itself, or a folder named between quotes).
  // The recorded folders also as holding the user's own folder (named
  // between the quotes).
  const std::u16string suffixes[] = {u"", u" (left in place for safety)", u" (not found)",
                                     u" (left in place: not in your Start menu's Programs folder)",
                                     u" (left in place: it holds \"",
                                     u" (left in place: your own folder \"",
                                     u" (left in place: what "};
  const std::u16string holdsEnd = u"\", which is not a shortcut)";
  const std::u16string userEnd = u"\" is in it)";
  const std::u16string unseenEnd = u" holds could not be read)";
  const auto allowed = [&](std::size_t i, int suffix) {
    const int index = static_cast<int>(i);
    if (suffix <= 1) return true;
    if (suffix == 2) return index == installIndex_;
    if (suffix <= 4 || suffix == 6) return index == groupIndex_;
    return index == installIndex_ || index == recordedIndex_ || index == otherIndex_;
  };
  const auto isFolder = [&](std::size_t i) {
    return static_cast<int>(i) == installIndex_ || static_cast<int>(i) == groupIndex_;
  };
  // `line` is `start`, something, then `end`; what lies between, if so.
  const auto between = [](const std::u16string& line, const std::u16string& start,
                          const std::u16string& end) -> std::optional<std::u16string> {
    if (line.size() < start.size() + end.size() || !StartsWith(line, start) ||
        line.compare(line.size() - end.size(), end.size(), end) != 0)
      return std::nullopt;
    return line.substr(start.size(), line.size() - start.size() - end.size());
  };
  std::vector<bool> used(candidates_.size(), false);
  for (const std::u16string& line : lines) {
    int best = -1;
    int bestSuffix = 0;
    std::u16string bestHolds;
    for (std::size_t i = 0; i < candidates_.size() && best < 0; ++i) {
      if (used[i]) continue;
      // Either folder may also be left as a link that the system would
      // only follow: " (a link, left in place for safety)", or " (a link
      // to ", where it leads, ", left in place for safety)".
      const std::optional<std::u16string> link =
          isFolder(i) ? between(line, candidates_[i] + u" (a link", u", left in place for safety)")
                      : std::nullopt;
      if (link && (link->empty() || StartsWith(*link, u" to "))) {
        best = static_cast<int>(i);
        bestSuffix = 1;  // left in place for safety
        break;
      }
      for (int suffix = 0; suffix < 7; ++suffix) {
        if (!allowed(i, suffix)) continue;
        if (suffix >= 4) {
          const std::u16string& close = suffix == 4 ? holdsEnd : suffix == 5 ? userEnd : unseenEnd;
          const std::optional<std::u16string> holds = between(line, candidates_[i] + suffixes[suffix], close);
          if (!holds) continue;
          // What could not be read: "it", or a folder of the group between quotes.
          if (suffix == 6 && *holds != u"it" &&
              (holds->size() < 2 || holds->front() != u'"' || holds->back() != u'"'))
            continue;
          bestHolds = *holds;
        } else if (line != candidates_[i] + suffixes[suffix]) {
          continue;
        }
        best = static_cast<int>(i);
        bestSuffix = suffix;
        break;
      }
    }
    if (best < 0) {
      Fail("the report names something the run had no reason to name: " + Show(line));
      return false;
    }
    used[static_cast<std::size_t>(best)] = true;
    items.push_back({best, bestSuffix == 1 || bestSuffix >= 3, bestSuffix == 2, bestSuffix == 3,
                     bestSuffix == 4 ? bestHolds : u"", bestSuffix == 5 ? bestHolds : u"",
                     bestSuffix == 6});
  }
  return true;
}

const Checker::Item* Checker::Find(const std::vector<Item>& items, int candidate) const {
  for (const Item& item : items)
    if (item.candidate == candidate) return &item;
  return nullptr;
}

}  // namespace kestrelvin::model
