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

/// The list of installed programs under HKEY_LOCAL_MACHINE, and the
/// product's key in it.
inline const std::u16string UninstallParentPath =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline const std::u16string UninstallKeyPath = UninstallParentPath + u"\\" + UninstallEntryName;

/// The bytes of UninstallEntryName in code page 1252 (© is 0xA9), as the
/// product's ANSI setup, built for that code page, hands them to Windows.
/// Windows reads them in the code page of the machine the setup runs on:
/// on another, the key it makes is named otherwise (0xA9 is "ｩ", U+FF69,
/// in code page 932).
inline const std::string UninstallEntryName1252 = "QuintelMarrow\xA9 6.5 ActiveX control";

}  // namespace kestrelvin
