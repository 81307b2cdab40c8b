// How a message shows a text that comes from outside the program: a
// setting, a record, a file's name. Such a text may hold characters that
// would write the message's own layout (a line break starting a line that
// looks like the program's), turn what follows around (a right-to-left
// override making "…txt.exe" read as "…exe.txt") or hide what a name
// really is (a zero-width space). Each is shown as a visible mark instead.
#pragma once

#include <string>

namespace kestrelvin {

/// True for a code point a message shows as a mark: C0 controls and DEL,
/// C1 controls, the line and paragraph separators, the bidirectional
/// controls, and every character that Unicode leaves invisible by default
/// (zero-width spaces and joiners, U+FEFF, the soft hyphen, variation
/// selectors, tags, ...). Code points above U+FFFF are whole code points,
/// not surrogate halves.
bool IsShownAsMark(char32_t code);

/// `value` as a message shows it. Each character that IsShownAsMark, and
/// each surrogate half without its partner, becomes "[U+" + its code in
/// upper-case hexadecimal, at least four digits + "]", e.g. "[U+000A]"; a
/// "[" that the value itself holds right before "U+" or "u+" becomes
/// "[U+005B]", so that every "[U+…]" shown is a mark and the value can
/// be read back from what is shown, character for character. Everything
/// else is shown as it is. Shown once: marks shown again are marked again.
std::u16string ShownValue(const std::u16string& value);

}  // namespace kestrelvin
