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
  /// product's own.
  void AddLeftForSafety(const std::u16string& folder) {
    items_.push_back(folder + u" (left in place for safety)");
  }

  bool Empty() const { return items_.empty(); }

  /// The message naming every item left, lines separated by CR LF.
  std::u16string Text() const;

 private:
  std::vector<std::u16string> items_;
};

}  // namespace kestrelvin
