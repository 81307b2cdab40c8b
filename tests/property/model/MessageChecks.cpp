// The message boxes: the warning, the closing message's frame and lines,
// and the paragraphs that say a folder apart as the machine's.
#include "app/ProductStrings.h"
#include "tests/property/model/Checker.h"

namespace kestrelvin::model {

void Checker::CheckMessages() {
  const auto& messages = platform_.messages;
  if (messages.size() != 3) {
    Fail("expected three message boxes, got " + std::to_string(messages.size()));
    return;
  }
  // The warning names the folder in one line, the Path read back whole;
  // what it removes is still what the Path names.
  const std::u16string path = c_.unreadablePath ? u"" : c_.path.value_or(u"");
  const std::optional<std::vector<std::u16string>> warning = ReadLines(messages[1].text, "the warning");
  if (warning &&
      *warning != std::vector<std::u16string>{
                      u"The uninstall will delete the whole content inside the folder: \"" + path + u"\""})
    Fail("the warning does not quote the Path setting: " + Show(messages[1].text));

  const std::u16string done = ProductTitle + u" has been removed.";
  const std::u16string head = u"Some parts of " + ProductTitle + u" were not removed:";
  const std::u16string tail =
      u"Close any program that may be using them, and remove by hand what belongs to " + ProductTitle + u".";
  const std::u16string& text = messages.back().text;
  std::optional<std::vector<std::u16string>> lines = ReadLines(text, "the last message");
  if (!lines) return;
  TakeMachineParagraphs(*lines);

  std::vector<Item> items;
  const std::size_t n = lines->size();
  const bool completed = *lines == std::vector<std::u16string>{done};
  // What started the program reads the outcome from its exit code.
  if (completed != (platform_.exitCode == 0) || (!completed && platform_.exitCode != 1603))
    Fail("the exit code " + std::to_string(platform_.exitCode) + " does not tell the message's outcome");
  if (completed) {
    if (messages.back().style != (mb::kOk | mb::kIconInformation))
      Fail("the completion message has the wrong style");
  } else if (n >= 4 && (*lines)[0] == head && (*lines)[1].empty() && (*lines)[n - 2].empty() &&
             (*lines)[n - 1] == tail) {
    if (messages.back().style != (mb::kOk | mb::kIconExclamation))
      Fail("the report has the wrong style");
    if (!ParseItems({lines->begin() + 2, lines->end() - 2}, items)) return;
    if (items.empty()) Fail("the report names nothing");
  } else {
    Fail("the last message is neither the completion nor a report: " + Show(text));
    return;
  }
  CheckItems(items);
}

// The lines of a message, split where it breaks them, each read back; none
// when a value could have written a line break, reordered or hidden what
// follows it, or a mark can be read two ways.
std::optional<std::vector<std::u16string>> Checker::ReadLines(const std::u16string& text, const std::string& what) {
  if (const std::string why = UnsafeCharacters(text); !why.empty()) {
    Fail(what + ": " + why + ": " + Show(text));
    return std::nullopt;
  }
  std::vector<std::u16string> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(u"\r\n", start);
    const std::optional<std::u16string> line =
        ReadShown(text.substr(start, end == std::u16string::npos ? end : end - start));
    if (!line) {
      Fail(what + " shows a mark that cannot be read back: " + Show(text));
      return std::nullopt;
    }
    lines.push_back(*line);
    if (end == std::u16string::npos) return lines;
    start = end + 2;
  }
}

std::u16string Checker::ValueText(int value) const {
  if (value == kPathValue) return install_ ? install_->text : u"";
  if (value == kRecordValue) return RecordedText(c_);
  if (value == kLocationValue) return SetAsideLocationText(c_);
  return group_ ? group_->text : u"";
}

// A text longer than any path is named by its first 100 characters and
// its length.
std::u16string Checker::Shortened(std::u16string text) {
  if (text.size() > 32767) {
    const std::string length = std::to_string(text.size());
    text.replace(100, std::u16string::npos,
                 u"\u2026 (" + std::u16string(length.begin(), length.end()) + u" characters)");
  }
  return text;
}

// The paragraphs that end the message, each saying that a folder a value
// named belongs to the system, are taken off `lines`, and the values they
// say are noted; each is checked against the reference. A folder named by
// two values is said once.
void Checker::TakeMachineParagraphs(std::vector<std::u16string>& lines) {
  for (bool& s : said_) s = false;
  for (;;) {
    const std::size_t n = lines.size();
    int found = -1;
    for (int v = 0; v < kValues && n >= 2 && lines[n - 2].empty(); ++v) {
      const std::u16string value = ValueText(v);
      if (!said_[v] && !value.empty() &&
          lines[n - 1] == Shortened(value) + u" belongs to the system, not to " + ProductTitle +
                              u": it was not removed.") {
        found = v;
        break;
      }
    }
    if (found < 0) break;
    const std::u16string folder = Bare(ValueText(found));
    for (int v = 0; v < kValues; ++v)
      if (!ValueText(v).empty() && Bare(ValueText(v)) == folder) said_[v] = true;
    lines.resize(n - 2);
  }
  const char* names[kValues] = {"the Path's folder", "the recorded folder",
                                "the InstallLocation set aside", "the group folder"};
  for (int v = 0; v < kValues; ++v) {
    outcome_.saidMachine |= said_[v];
    const std::u16string value = ValueText(v);
    if (value.empty()) continue;
    // The record is the machine's only by its own folders; a Path naming
    // the recorded folder that holds the user's is the product's.
    const bool strict = v == kRecordValue || v == kLocationValue ||
                        (v == kPathValue && install_->holdsUserFolder);
    const MachineJudgement judged = JudgeMachine(c_, value, strict);
    machine_[v] = judged.yes;
    if (said_[v] && !judged.maybe)
      Fail(std::string(names[v]) + " is said to belong to the system, but is none of its: " +
           Show(value));
    if (!said_[v] && judged.yes)
      Fail(std::string(names[v]) + " is one of the machine's, but is not said apart: " + Show(value));
  }
}

}  // namespace kestrelvin::model
