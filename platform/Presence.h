// The answer of a look-up that may not be able to tell.
#pragma once

namespace kestrelvin {

/// What a look-up found. Only "not found" is kAbsent: anything that
/// could not be read for another reason (access refused, a drive or file
/// system that does not answer) is kUnknown, and counts as still there.
enum class Presence {
  kThere,
  kAbsent,   // nothing there, or only something pending deletion
  kUnknown,  // could not tell
};

}  // namespace kestrelvin
