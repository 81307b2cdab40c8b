// A window described as data, in twips (1440 to the inch), the way the
// window's own unit declares it. The platform turns it into real windows at
// the display's DPI.
#pragma once

#include <string>
#include <vector>

namespace kestrelvin {

enum class ControlKind { Image, Label, PushButton };

struct FontSpec {
  std::u16string face;      ///< Empty: the platform's default dialog font.
  int sizeCentiPoints = 0;  ///< 825 for 8.25 pt; 0 with an empty face.
  bool bold = false;
  bool symbolCharset = false;
};

/// Labels paint no background of their own: the window's shows through.
struct ControlSpec {
  std::string name;
  ControlKind kind = ControlKind::Label;
  int left = 0, top = 0, width = 0, height = 0;  ///< Twips.
  std::u16string text;       ///< Caption; "&" marks the access key.
  FontSpec font;
  int tabIndex = -1;         ///< -1: not in the tab order (the image).
  bool autoSize = false;     ///< Label takes the size of its one-line text.
  bool wordWrap = false;     ///< With autoSize: keeps width, takes height.
  bool border = false;       ///< Single-line border.
  bool isCancel = false;     ///< Esc clicks this button.
  int imageResource = 0;     ///< Bitmap resource an image shows, unscaled.
};

struct FormSpec {
  std::string name;
  int clientWidth = 0, clientHeight = 0;  ///< Twips.
  bool titleBar = false;      ///< False: no caption, no control box.
  bool fixedDialogBorder = true;
  bool centred = true;
  bool showInTaskbar = false;
  int iconResource = 0;
  std::vector<ControlSpec> controls;
};

/// What a loaded form raises.
class FormEvents {
 public:
  virtual ~FormEvents() = default;
  /// Before the first display.
  virtual void OnLoad() = 0;
  /// A push button was clicked (by mouse, Space, its access key, or Esc for
  /// the Cancel button).
  virtual void OnClick(const std::string& controlName) = 0;
};

}  // namespace kestrelvin
