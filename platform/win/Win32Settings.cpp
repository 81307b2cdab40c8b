// SettingsStore on Win32: the registry keys that
// Visual Basic's GetSetting and DeleteSetting use, under HKEY_CURRENT_USER.
//
// Every key of the store is opened as itself, never through a registry
// link: any program of the user's can turn a settings key into a link to
// another program's key, and this program runs elevated. Settings behind a
// link count as missing, and a link is deleted alone.
#include <winternl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/win/Win32Settings.h"
#include "platform/win/WideText.h"

// Deletes the key of an open handle: for a handle opened on a link as
// itself, the link, never the key it leads to. (RegDeleteKey opens the key
// by name again, following the link.)
extern "C" NTSTATUS NTAPI NtDeleteKey(HANDLE key);

namespace kestrelvin {

namespace {

const wchar_t kSettingsParent[] = L"Software";
const wchar_t kSettingsName[] = L"VB and VBA Program Settings";
const wchar_t kSettingsRoot[] = L"Software\\VB and VBA Program Settings";

// The value a registry link keeps its target in.
const wchar_t kLinkValue[] = L"SymbolicLinkValue";

// An open key, closed when it goes.
class Key {
 public:
  Key() = default;
  explicit Key(HKEY handle) : handle_(handle) {}
  Key(Key&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  Key& operator=(Key&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (handle_) ::RegCloseKey(handle_);
  }
  HKEY get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HKEY handle_ = nullptr;
};

// True when the key, opened as itself, is a registry link.
bool IsLink(HKEY key) {
  DWORD type = 0;
  return RegQueryValueExW(key, kLinkValue, nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
         type == REG_LINK;
}

// Opens `name` under `parent` as itself, link or not; `link` tells which,
// and `status`, where asked for, why nothing was opened.
Key OpenAsItself(HKEY parent, const std::wstring& name, REGSAM access, bool& link,
                 LSTATUS* status = nullptr) {
  HKEY handle = nullptr;
  link = false;
  const LSTATUS opened =
      RegOpenKeyExW(parent, name.c_str(), REG_OPTION_OPEN_LINK, access | KEY_QUERY_VALUE, &handle);
  if (status) *status = opened;
  if (opened != ERROR_SUCCESS) return Key();
  Key key(handle);
  link = IsLink(handle);
  return key;
}

// The settings root, opened as itself; none when it is missing or a link.
// `status`, where asked for, tells why there is none (a link: not found).
Key OpenSettingsRoot(REGSAM access, LSTATUS* status = nullptr) {
  HKEY software = nullptr;
  const LSTATUS opened =
      RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsParent, 0, KEY_QUERY_VALUE, &software);
  if (status) *status = opened;
  if (opened != ERROR_SUCCESS) return Key();
  const Key parent(software);
  bool link = false;
  Key root = OpenAsItself(parent.get(), kSettingsName, access, link, status);
  if (link && status) *status = ERROR_FILE_NOT_FOUND;
  return link ? Key() : std::move(root);
}

// What a key that could not be opened says of the entry below it: only "not
// found" is absence.
SettingLookup NotOpened(LSTATUS status) {
  return {status == ERROR_FILE_NOT_FOUND ? Presence::kAbsent : Presence::kUnknown, u""};
}

// Deletes the open key `key` and everything below it, each sub-key opened
// as itself: a link is deleted alone. False when anything stays.
bool DeleteOwnTree(HKEY key, bool link) {
  bool whole = true;
  if (!link) {
    // Each pass deletes what it can; a sub-key that cannot go is skipped by
    // its index, so the walk ends.
    DWORD index = 0;
    wchar_t name[256];
    for (;;) {
      DWORD length = 256;
      const LSTATUS status =
          RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
      if (status == ERROR_NO_MORE_ITEMS) break;
      bool subLink = false;
      const Key sub = status == ERROR_SUCCESS
                          ? OpenAsItself(key, name, KEY_ENUMERATE_SUB_KEYS | DELETE, subLink)
                          : Key();
      if (!sub || !DeleteOwnTree(sub.get(), subLink)) {
        whole = false;
        ++index;
      }
    }
  }
  return NT_SUCCESS(NtDeleteKey(key)) && whole;
}

}  // namespace

SettingLookup Win32Settings::LookUpSetting(const std::u16string& appName,
                                           const std::u16string& section,
                                           const std::u16string& key) {
  // No such names can be stored.
  if (HasNul(appName) || HasNul(section) || HasNul(key)) return {Presence::kAbsent, u""};
  // A name with a backslash would reach past a key without opening it.
  if (appName.find(u'\\') != std::u16string::npos || section.find(u'\\') != std::u16string::npos)
    return {Presence::kAbsent, u""};
  // Behind a link, nothing counts as there.
  LSTATUS status = ERROR_SUCCESS;
  const Key root = OpenSettingsRoot(0, &status);
  if (!root) return NotOpened(status);
  bool link = false;
  const Key app = OpenAsItself(root.get(), Wide(appName), 0, link, &status);
  if (link) return {Presence::kAbsent, u""};
  if (!app) return NotOpened(status);
  const Key handle = OpenAsItself(app.get(), Wide(section), 0, link, &status);
  if (link) return {Presence::kAbsent, u""};
  if (!handle) return NotOpened(status);

  const std::wstring valueName = Wide(key);
  std::vector<BYTE> buffer(256);
  DWORD type = 0;
  for (;;) {
    DWORD size = static_cast<DWORD>(buffer.size());
    status = ::RegQueryValueExW(handle.get(), valueName.c_str(), nullptr, &type,
                                buffer.data(), &size);
    if (status == ERROR_MORE_DATA) {
      // The value may have grown since; ask again with room for what it says.
      buffer.resize(std::max<std::size_t>(size, buffer.size() * 2));
      continue;
    }
    buffer.resize(status == ERROR_SUCCESS ? size : 0);
    break;
  }
  if (status != ERROR_SUCCESS) return NotOpened(status);
  // There, but not as the text the store keeps: a number, say.
  if (type != REG_SZ) return {Presence::kUnknown, u""};

  std::u16string text(buffer.size() / sizeof(char16_t), u'\0');
  if (!text.empty())
    std::memcpy(&text[0], buffer.data(), text.size() * sizeof(char16_t));
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  return {Presence::kThere, text};
}

bool Win32Settings::DeleteAllSettings(const std::u16string& appName) {
  // An empty name would empty the whole settings root.
  if (appName.empty() || HasNul(appName) || appName.find(u'\\') != std::u16string::npos)
    return false;
  const Key root = OpenSettingsRoot(KEY_ENUMERATE_SUB_KEYS);
  if (!root) return false;
  bool link = false;
  const Key app = OpenAsItself(root.get(), Wide(appName), KEY_ENUMERATE_SUB_KEYS | DELETE, link);
  return app && DeleteOwnTree(app.get(), link);
}

bool Win32Settings::SettingsExist(const std::u16string& appName) {
  if (appName.empty() || HasNul(appName) || appName.find(u'\\') != std::u16string::npos)
    return false;
  const Key root = OpenSettingsRoot(0);
  bool link = false;
  return root && OpenAsItself(root.get(), Wide(appName), 0, link);
}

std::u16string Win32Settings::DescribeSettingsLocation(
    const std::u16string& appName) {
  return u"HKEY_CURRENT_USER\\" + Utf16(kSettingsRoot) + u"\\" + appName;
}

}  // namespace kestrelvin
