// The product's fixed names. The sign © is U+00A9.
#pragma once

#include <string>

namespace kestrelvin {

inline const std::u16string ProductTitle = u"QuintelMarrow\u00A9 ActiveX control";
inline const std::u16string ApplicationTitle = ProductTitle + u" Uninstall";
inline const std::u16string SettingsAppName = u"QuintelMarrow 6.5";
inline const std::u16string UninstallEntryName =
    u"QuintelMarrow\u00A9 6.5 ActiveX control";

}  // namespace kestrelvin

namespace kestrelvin {

/// The product's key under HKEY_LOCAL_MACHINE, in the list of installed
/// programs.
inline const std::u16string UninstallKeyPath =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + UninstallEntryName;

}  // namespace kestrelvin
