// What of the product an uninstall left behind, and the message that says so.
#pragma once

#include <string>
#include <vector>

namespace kestrelvin {

class UninstallReport {
 public:
  /// Something that still exists after its removal was tried.
  void AddLeft(const std::u16string& item) { items_.push_back(item); }

  /// A folder that was not removed because it did not look like the
  /// product's own, whether or not it exists.
  void AddLeftForSafety(const std::u16string& folder) {
    items_.push_back(Shown(folder) + u" (left in place for safety)");
  }

  /// Something of the product whose place could not be found.
  void AddNotFound(const std::u16string& item) { items_.push_back(Shown(item) + u" (not found)"); }

  bool Empty() const { return items_.empty(); }

  /// The message naming every item left, lines separated by CR LF.
  std::u16string Text() const;

  /// `text` as the message shows it: a NUL would end the message there and
  /// hide every item after it, so each becomes U+FFFD.
  static std::u16string Shown(std::u16string text);

 private:
  std::vector<std::u16string> items_;
};

}  // namespace kestrelvin
