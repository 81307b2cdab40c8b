// Start-up and folder-tree removal.
#pragma once

#include <string>

#include "platform/PlatformServices.h"

namespace kestrelvin {

class frmPrincipal;

/// The start-up routine. Ends silently when another copy runs; otherwise
/// sets the application title, asks to confirm and, on OK, shows `mainForm`
/// without waiting for it.
void Main(PlatformServices& platform, frmPrincipal& mainForm);

/// Removes `folder` (no trailing backslash) with everything in it, depth
/// first, the folder itself last. Every failure is skipped and the removal
/// goes on; whatever could not be removed stays, with the folders above it.
/// Links (reparse points) are removed as links and never followed, also when
/// `folder` itself is one.
void DeleteFolderTree(PlatformServices& platform, const std::u16string& folder);

}  // namespace kestrelvin
