// The storage parts of the Win32 platform against a real file system and
// registry.
// Every fixture lives under C:\kestrelvin-test\<test> or in a registry key of
// the test's own; the links fixture is laid out by with-link-fixture.sh.
#include <gtest/gtest.h>
#include <windows.h>
#include <winternl.h>

#include <sddl.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/GroupContent.h"
#include "app/basGeneral.h"
#include "app/basRegistry.h"
#include "tests/support/DescribeValue.h"
#include "platform/FolderHandle.h"
#include "platform/win/DeleteByHandle.h"
#include "platform/win/NotEmptyRetry.h"
#include "platform/win/Win32FileTree.h"
#include "platform/win/Win32MachineFolders.h"
#include "platform/win/Win32Registry.h"
#include "platform/win/Win32Settings.h"

namespace kestrelvin {
namespace {

using testing::Describe;

std::u16string U(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

std::string Narrow(const std::wstring& s) {
  std::string out;
  for (wchar_t c : s) {
    if (c == 0)
      out += "\\0";
    else
      out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return out;
}
std::string Narrow(const std::u16string& s) { return Narrow(Wide(s)); }

// Fixture paths are absolute; the prefix lets them pass MAX_PATH.
std::wstring Ext(const std::wstring& path) { return L"\\\\?\\" + path; }

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(Ext(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string Content(const std::wstring& path) {
  const HANDLE file = CreateFileW(Ext(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(cannot open)";
  char buffer[256];
  DWORD read = 0;
  ReadFile(file, buffer, sizeof buffer, &read, nullptr);
  CloseHandle(file);
  return std::string(buffer, read);
}

void MakeFolder(const std::wstring& path, DWORD attributes = 0) {
  ASSERT_TRUE(CreateDirectoryW(Ext(path).c_str(), nullptr))
      << Narrow(path) << " error " << GetLastError();
  if (attributes) {
    ASSERT_TRUE(SetFileAttributesW(Ext(path).c_str(), attributes)) << Narrow(path);
    ASSERT_EQ(GetFileAttributesW(Ext(path).c_str()) & attributes, attributes)
        << "the attributes of " << Narrow(path) << " did not hold";
  }
}

void MakeFile(const std::wstring& path, DWORD attributes = 0) {
  const HANDLE file = CreateFileW(Ext(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << Narrow(path) << " error " << GetLastError();
  DWORD written = 0;
  WriteFile(file, "data", 4, &written, nullptr);
  CloseHandle(file);
  if (attributes) {
    ASSERT_TRUE(SetFileAttributesW(Ext(path).c_str(), attributes)) << Narrow(path);
    ASSERT_EQ(GetFileAttributesW(Ext(path).c_str()) & attributes, attributes)
        << "the attributes of " << Narrow(path) << " did not hold";
  }
}

// A tree below `top`: a trailing backslash marks a folder. Folders come
// before what they hold.
struct Entry {
  std::wstring relative;
  DWORD attributes;
};
void MakeTree(const std::wstring& top, const std::vector<Entry>& entries) {
  ASSERT_NO_FATAL_FAILURE(MakeFolder(top));
  for (const Entry& e : entries) {
    if (e.relative.back() == L'\\') {
      ASSERT_NO_FATAL_FAILURE(
          MakeFolder(top + L"\\" + e.relative.substr(0, e.relative.size() - 1),
                     e.attributes));
    } else {
      ASSERT_NO_FATAL_FAILURE(MakeFile(top + L"\\" + e.relative, e.attributes));
    }
  }
}

// A file tree with a log of every removal and its result, by path.
class LoggingFileTree final : public FileTree {
 public:
  struct Removal {
    std::wstring path;
    bool folder;
    bool ok;
  };
  std::vector<Removal> removals;

  explicit LoggingFileTree(FileTree& inner) : inner_(inner) {}

  OpenedFolder OpenFolderForRemoval(const std::u16string& p) override {
    return Keep(inner_.OpenFolderForRemoval(p), Wide(p));
  }
  OpenedFolder OpenFolderEntry(FileHandle parent, const std::u16string& name) override {
    return Keep(inner_.OpenFolderEntry(parent, name), paths_[parent] + L"\\" + Wide(name));
  }
  bool RemoveFile(FileHandle parent, const std::u16string& name) override {
    const bool ok = inner_.RemoveFile(parent, name);
    removals.push_back({paths_[parent] + L"\\" + Wide(name), false, ok});
    return ok;
  }
  bool RemoveFolder(FileHandle folder) override {
    const bool ok = inner_.RemoveFolder(folder);
    removals.push_back({paths_[folder], true, ok});
    return ok;
  }
  void CloseFolder(FileHandle folder) override {
    paths_.erase(folder);
    inner_.CloseFolder(folder);
  }
  std::u16string RealPathOf(FileHandle f) override { return inner_.RealPathOf(f); }
  FolderListing ListFolderEntries(FileHandle f, std::uint32_t m) override {
    return inner_.ListFolderEntries(f, m);
  }
  AttributesLookup ReadAttributes(const std::u16string& p) override {
    return inner_.ReadAttributes(p);
  }
  FolderLookup ResolveFolder(const std::u16string& p) override { return inner_.ResolveFolder(p); }

 private:
  OpenedFolder Keep(const OpenedFolder& folder, const std::wstring& path) {
    if (folder.handle != kNoFile) paths_[folder.handle] = path;
    return folder;
  }

  FileTree& inner_;
  std::map<FileHandle, std::wstring> paths_;
};

bool Under(const std::wstring& path, const std::wstring& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == L'\\';
}

std::string Dump(const std::vector<LoggingFileTree::Removal>& removals) {
  std::string out;
  for (const auto& r : removals)
    out += std::string(r.folder ? "RemoveFolder " : "RemoveFile ") + Narrow(r.path) +
           (r.ok ? "" : " (failed)") + "\n";
  return out;
}

class WinStorage : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    testName_ = std::wstring(name.begin(), name.end());
    root_ = L"C:\\kestrelvin-test\\" + testName_;
    CreateDirectoryW(L"C:\\kestrelvin-test", nullptr);
    ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr)) << "error " << GetLastError();
  }

  Win32FileTree files_;
  Win32Settings settings_;
  Win32Registry registry_;
  Win32MachineFolders machine_;
  std::wstring testName_;
  std::wstring root_;
};

// ---- Folder-tree removal -------------------------------------------------------

TEST_F(WinStorage, RemovesATreeWithProtectedFilesBottomUp) {
  const std::wstring top = root_ + L"\\tree";
  const std::vector<Entry> entries = {
      {L"read-only.txt", FILE_ATTRIBUTE_READONLY},
      {L"hidden.dat", FILE_ATTRIBUTE_HIDDEN},
      {L"no-extension", 0},
      {L"empty\\", 0},
      {L"one\\", FILE_ATTRIBUTE_HIDDEN},
      {L"one\\system.sys", FILE_ATTRIBUTE_SYSTEM},
      {L"one\\two\\", FILE_ATTRIBUTE_SYSTEM},
      {L"one\\two\\all.txt",
       FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
      {L"one\\two\\three\\", 0},
      {L"one\\two\\three\\deepest.txt", FILE_ATTRIBUTE_READONLY},
      {L"one\\two\\three\\plain.txt", 0},
  };
  ASSERT_NO_FATAL_FAILURE(MakeTree(top, entries));
  LoggingFileTree logging(files_);

  DeleteFolderTree(logging, U(top));

  EXPECT_FALSE(Exists(top)) << Dump(logging.removals);
  ASSERT_EQ(logging.removals.size(), entries.size() + 1) << Dump(logging.removals);
  EXPECT_EQ(logging.removals.back().path, top);
  for (std::size_t i = 0; i < logging.removals.size(); ++i) {
    const auto& removal = logging.removals[i];
    EXPECT_TRUE(removal.ok) << Dump(logging.removals);
    if (!removal.folder) continue;
    for (std::size_t j = i + 1; j < logging.removals.size(); ++j)
      EXPECT_FALSE(Under(logging.removals[j].path, removal.path))
          << Narrow(logging.removals[j].path) << " removed after its folder\n"
          << Dump(logging.removals);
  }
}

TEST_F(WinStorage, AFileHeldOpenStaysWithTheFoldersAboveIt) {
  const std::wstring top = root_ + L"\\tree";
  ASSERT_NO_FATAL_FAILURE(MakeTree(top, {{L"a.txt", 0},
                                         {L"keep\\", 0},
                                         {L"keep\\other.txt", FILE_ATTRIBUTE_READONLY},
                                         {L"keep\\deeper\\", 0},
                                         {L"keep\\deeper\\locked.txt", 0},
                                         {L"keep\\deeper\\sibling.txt", 0},
                                         {L"gone\\", 0},
                                         {L"gone\\g.txt", FILE_ATTRIBUTE_HIDDEN},
                                         {L"z.txt", 0}}));
  const std::wstring locked = top + L"\\keep\\deeper\\locked.txt";
  const HANDLE held = CreateFileW(locked.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  DeleteFolderTree(files_, U(top));

  for (const wchar_t* stays : {L"", L"\\keep", L"\\keep\\deeper", L"\\keep\\deeper\\locked.txt"})
    EXPECT_TRUE(Exists(top + stays)) << Narrow(stays);
  for (const wchar_t* gone : {L"\\a.txt", L"\\keep\\other.txt", L"\\keep\\deeper\\sibling.txt",
                              L"\\gone", L"\\z.txt"})
    EXPECT_FALSE(Exists(top + gone)) << Narrow(gone);

  // Once the file is let go, the same call removes the rest.
  CloseHandle(held);
  DeleteFolderTree(files_, U(top));
  EXPECT_FALSE(Exists(top));
}

TEST_F(WinStorage, AMissingFolderChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(MakeFile(root_ + L"\\keep.txt"));
  LoggingFileTree logging(files_);

  DeleteFolderTree(logging, U(root_ + L"\\missing"));

  EXPECT_TRUE(Exists(root_ + L"\\keep.txt"));
  for (const auto& removal : logging.removals)
    EXPECT_FALSE(removal.ok) << Dump(logging.removals);
}

TEST_F(WinStorage, RemovesATreeDeeperThanMaxPath) {
  const std::wstring top = root_ + L"\\long";
  ASSERT_NO_FATAL_FAILURE(MakeFolder(top));
  std::wstring folder = top;
  for (int level = 0; folder.size() < 330; ++level) {
    folder += L"\\level" + std::to_wstring(level) + L"-" + std::wstring(50, L'x');
    ASSERT_NO_FATAL_FAILURE(MakeFolder(folder));
    ASSERT_NO_FATAL_FAILURE(MakeFile(folder + L"\\file.txt", FILE_ATTRIBUTE_READONLY));
  }
  ASSERT_GT((folder + L"\\file.txt").size(), 260u);
  LoggingFileTree logging(files_);

  DeleteFolderTree(logging, U(top));

  EXPECT_FALSE(Exists(top)) << Dump(logging.removals);
  for (const auto& removal : logging.removals)
    EXPECT_TRUE(removal.ok) << Dump(logging.removals);
}

TEST_F(WinStorage, LinksAreRemovedWithoutTouchingWhatTheyPointTo) {
  const std::wstring base = L"C:\\kestrelvin-link-fixture";
  if (!Exists(base)) GTEST_SKIP() << "needs the links laid out by with-link-fixture.sh";
  for (const wchar_t* link : {L"\\tree\\dirlink", L"\\toplink"})
    std::printf("attributes of %s: 0x%lx\n", Narrow(base + link).c_str(),
                GetFileAttributesW((base + link).c_str()));
  // The link resolves to the folder it points to.
  EXPECT_EQ(Narrow(files_.ResolveFolder(U(base + L"\\tree\\dirlink")).real),
            Narrow(base + L"\\outside"));

  DeleteFolderTree(files_, U(base + L"\\tree"));
  DeleteFolderTree(files_, U(base + L"\\toplink"));

  EXPECT_EQ(Content(base + L"\\outside\\keep.txt"), "keep\n");
  EXPECT_EQ(Content(base + L"\\outside\\inner\\deep.txt"), "deep\n");
  EXPECT_TRUE(Exists(base + L"\\outside\\empty"));
  // Wine cannot remove a link to a folder that holds something, so the
  // links themselves and the tree's top may stay.
  for (const wchar_t* gone : {L"\\tree\\own.txt", L"\\tree\\sub"})
    EXPECT_FALSE(Exists(base + gone)) << Narrow(gone);
}

// A top folder that is a link is only ever opened as itself: where the
// system follows it whatever it is asked (Wine), nothing is opened, and
// neither the folder it leads to, empty or not, nor the link changes.
TEST_F(WinStorage, ATopThatIsALinkIsNeverOpenedThroughIt) {
  const std::wstring base = L"C:\\kestrelvin-link-fixture";
  if (!Exists(base)) GTEST_SKIP() << "needs the links laid out by with-link-fixture.sh";
  const struct {
    const wchar_t* link;
    const wchar_t* target;
  } cases[] = {{L"\\emptytop", L"\\outside\\emptytop"}, {L"\\toplink", L"\\outside"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.link));
    const OpenedFolder opened = files_.OpenFolderForRemoval(U(base + c.link));
    EXPECT_TRUE(opened.handle == kNoFile || (opened.attributes & attr::kReparsePoint))
        << "opened as what it leads to: 0x" << std::hex << opened.attributes;
    files_.CloseFolder(opened.handle);

    DeleteFolderTree(files_, U(base + c.link));

    EXPECT_TRUE(Exists(base + c.target));
    if (opened.handle == kNoFile) {
      EXPECT_TRUE(GetFileAttributesW((base + c.link).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
    }
  }
  EXPECT_EQ(Content(base + L"\\outside\\keep.txt"), "keep\n");
  EXPECT_EQ(Content(base + L"\\outside\\inner\\deep.txt"), "deep\n");
}

// Links inside a tree to files of a folder beside it whose name differs only
// by dots or spaces at its end ("in." "in " "in.."): Wine names those files
// much as it names the tree's own, and none of them goes. Where the folder
// beside differs by one dot alone, Wine names what lies in it exactly as
// what lies in the tree, so the tree stays whole. Real names ending in a dot
// go. Nor does a file beside the tree named as long as a link in it that
// leads there ("in_x" for "in\x").
TEST_F(WinStorage, LinksToLookAlikesLeaveThemAlone) {
  const std::wstring base = L"C:\\kestrelvin-link-fixture\\alike";
  if (!Exists(base)) GTEST_SKIP() << "needs the links laid out by with-link-fixture.sh";
  LoggingFileTree logging(files_);

  DeleteFolderTree(logging, U(base + L"\\spaced\\in"));
  DeleteFolderTree(logging, U(base + L"\\dotted\\in"));
  DeleteFolderTree(logging, U(base + L"\\sibling\\in"));

  const struct {
    const wchar_t* path;
    const char* content;  // nullptr: gone
  } cases[] = {
      {L"\\spaced\\in \\g.txt", "g\n"},
      {L"\\spaced\\in..\\h.txt", "h\n"},
      {L"\\dotted\\in.\\f.txt", "f\n"},
      {L"\\dotted\\in\\own.txt", "own\n"},
      {L"\\spaced\\in\\own.txt", nullptr},
      {L"\\spaced\\in\\dot.", nullptr},
      {L"\\sibling\\in_x", "x\n"},
      {L"\\sibling\\in\\own.txt", nullptr},
  };
  for (const auto& c : cases) {
    if (c.content) {
      EXPECT_EQ(Content(base + c.path), c.content) << Narrow(c.path) << "\n" << Dump(logging.removals);
    } else {
      EXPECT_FALSE(Exists(base + c.path)) << Narrow(c.path) << "\n" << Dump(logging.removals);
    }
  }
}

// The top may be named otherwise than the system names it: in other letters,
// by its short name, or through a link higher up. All of it goes all the same.
TEST_F(WinStorage, ATopNamedOtherwiseIsRemoved) {
  const std::wstring link = L"C:\\kestrelvin-link-fixture\\uplink";
  const std::wstring folder = root_ + L"\\A Long Folder Name";
  wchar_t shortName[MAX_PATH] = {};
  std::wstring upper = folder;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::towupper);
  const struct {
    const char* what;
    std::wstring top, real;
  } cases[] = {
      {"in other letters", upper, folder},
      {"by its short name", L"", folder},
      {"through a link higher up", link + L"\\top", L"C:\\kestrelvin-link-fixture\\real\\top"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::wstring top = c.top;
    if (c.real == folder) {
      ASSERT_NO_FATAL_FAILURE(MakeTree(folder, {{L"own.txt", FILE_ATTRIBUTE_READONLY},
                                                {L"sub\\", 0},
                                                {L"sub\\s.txt", 0}}));
    } else if (!Exists(link)) {
      continue;  // the links are laid out by with-link-fixture.sh
    }
    if (top.empty()) {
      ASSERT_NE(GetShortPathNameW(folder.c_str(), shortName, MAX_PATH), 0u);
      top = shortName;
      if (top == folder) continue;  // this volume keeps no short names
      std::printf("short name: %s\n", Narrow(top).c_str());
    }
    LoggingFileTree logging(files_);

    DeleteFolderTree(logging, U(top));

    EXPECT_FALSE(Exists(c.real)) << Narrow(top) << "\n" << Dump(logging.removals);
    for (const auto& removal : logging.removals) EXPECT_TRUE(removal.ok) << Dump(logging.removals);
  }
  if (Exists(link)) {
    EXPECT_TRUE(GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
  }
}

// ---- Listings, attributes and paths -----------------------------------------

// The names of a folder's listing; "(failed)" when it could not be opened,
// "(unlisted)" when it could not be listed.
std::set<std::string> ListedNames(FileTree& files, const std::wstring& folder,
                                  std::uint32_t mask) {
  const OpenedFolder opened = files.OpenFolderForRemoval(U(folder));
  if (opened.handle == kNoFile) return {"(failed)"};
  const FolderListing listing = files.ListFolderEntries(opened.handle, mask);
  files.CloseFolder(opened.handle);
  if (!listing) return {"(unlisted)"};
  std::set<std::string> names;
  for (const FolderEntry& entry : *listing) names.insert(Narrow(entry.name));
  return names;
}

TEST_F(WinStorage, ListingsPassEntriesTheWayDirDoes) {
  const std::wstring folder = root_ + L"\\list";
  ASSERT_NO_FATAL_FAILURE(MakeTree(folder, {{L"plain.txt", 0},
                                            {L"noext", 0},
                                            {L"ro.txt", FILE_ATTRIBUTE_READONLY},
                                            {L"hid.txt", FILE_ATTRIBUTE_HIDDEN},
                                            {L"sys.txt", FILE_ATTRIBUTE_SYSTEM},
                                            {L"sub\\", 0},
                                            {L"hsub\\", FILE_ATTRIBUTE_HIDDEN}}));
  ASSERT_NO_FATAL_FAILURE(MakeFolder(root_ + L"\\empty"));
  using Names = std::set<std::string>;
  const Names files = {"plain.txt", "noext", "ro.txt"};
  const struct {
    std::uint32_t mask;
    Names extra;
  } cases[] = {
      {0, {}},
      {attr::kReadOnly, {}},
      {attr::kHidden, {"hid.txt"}},
      {attr::kSystem, {"sys.txt"}},
      {attr::kDirectory, {".", "..", "sub"}},
      {attr::kDirectory | attr::kHidden, {".", "..", "sub", "hsub", "hid.txt"}},
      {attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kDirectory,
       {".", "..", "sub", "hsub", "hid.txt", "sys.txt"}},
  };
  for (const auto& c : cases) {
    Names expected = files;
    expected.insert(c.extra.begin(), c.extra.end());
    EXPECT_EQ(ListedNames(files_, folder, c.mask), expected) << "mask " << c.mask;
  }
  EXPECT_EQ(ListedNames(files_, root_ + L"\\empty", attr::kDirectory), (Names{".", ".."}));
  EXPECT_EQ(ListedNames(files_, root_ + L"\\missing", 0x17), (Names{"(failed)"}));

  // A listing reports each entry's attributes as it read them.
  const OpenedFolder opened = files_.OpenFolderForRemoval(U(folder));
  ASSERT_NE(opened.handle, kNoFile);
  EXPECT_TRUE(opened.deletable);
  EXPECT_EQ(opened.attributes & (attr::kDirectory | attr::kReparsePoint), attr::kDirectory);
  const std::vector<FolderEntry> first =
      files_.ListFolderEntries(opened.handle, 0x17).value_or(std::vector<FolderEntry>());
  for (const FolderEntry& entry : first) {
    if (entry.name == u"ro.txt") {
      EXPECT_EQ(entry.attributes & 0x17, attr::kReadOnly);
    }
    if (entry.name == u"hsub") {
      EXPECT_EQ(entry.attributes & 0x17, attr::kDirectory | attr::kHidden);
    }
  }
  // Listed again through the same handle, the folder holds all it held.
  const std::vector<FolderEntry> again =
      files_.ListFolderEntries(opened.handle, 0x17).value_or(std::vector<FolderEntry>());
  EXPECT_EQ(again.size(), first.size());
  EXPECT_EQ(again.size(), 9u);
  files_.CloseFolder(opened.handle);
}

// Batches of a listing read so far, by the readers below.
int batchesRead = 0;

BOOL WINAPI CountingBatches(HANDLE folder, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID buffer,
                            DWORD bytes) {
  ++batchesRead;
  return GetFileInformationByHandleEx(folder, kind, buffer, bytes);
}

// As a share that stops answering, or a disk that fails, part way through.
BOOL WINAPI FailingAfterTheFirstBatch(HANDLE folder, FILE_INFO_BY_HANDLE_CLASS kind,
                                      LPVOID buffer, DWORD bytes) {
  if (++batchesRead > 1) {
    SetLastError(ERROR_NETNAME_DELETED);
    return FALSE;
  }
  return GetFileInformationByHandleEx(folder, kind, buffer, bytes);
}

// A listing that fails after its first batch of entries is no listing: the
// entries read before are never taken for all the folder holds, so a group
// of hundreds of shortcuts is neither judged by them nor emptied of them.
TEST_F(WinStorage, AListingCutShortAfterItsFirstBatchIsNone) {
  const std::wstring group = root_ + L"\\group";
  ASSERT_NO_FATAL_FAILURE(MakeFolder(group));
  constexpr int kShortcuts = 600;
  for (int i = 0; i < kShortcuts; ++i)
    ASSERT_NO_FATAL_FAILURE(MakeFile(group + L"\\A shortcut of the group, number " +
                                     std::to_wstring(i) + L".lnk"));
  {
    // Read whole, the listing takes more than one batch.
    Win32FileTree counted(CountingBatches);
    const FolderHandle top = FolderHandle::ForRemoval(counted, U(group));
    ASSERT_TRUE(top.IsOpen());
    batchesRead = 0;
    const FolderListing whole = counted.ListFolderEntries(top.get(), 0x17);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->size(), kShortcuts + 2u);
    EXPECT_GT(batchesRead, 2) << "one batch held the whole listing";
  }
  Win32FileTree cut(FailingAfterTheFirstBatch);
  const FolderHandle top = FolderHandle::ForRemoval(cut, U(group));
  ASSERT_TRUE(top.IsOpen());
  batchesRead = 0;
  const FolderListing listing = cut.ListFolderEntries(top.get(), 0x17);
  EXPECT_FALSE(listing.has_value()) << listing->size() << " entries";
  batchesRead = 0;
  const GroupLook look = LookAtGroup(cut, top.opened());
  EXPECT_EQ(look.finding, GroupLook::Finding::kUnseen);
  EXPECT_EQ(Narrow(look.below), "");
  batchesRead = 0;
  EXPECT_EQ(Narrow(DeleteFolderTreeKeeping(cut, top.opened(), IsStartMenuFileName)), "");
  int left = 0;
  for (int i = 0; i < kShortcuts; ++i)
    left += Exists(group + L"\\A shortcut of the group, number " + std::to_wstring(i) + L".lnk");
  EXPECT_EQ(left, kShortcuts);
}

// Relative to its folder every entry is reached by its name exactly: names
// that the path rules would change or take for a device go as themselves.
TEST_F(WinStorage, RemovesNamesThatAFullPathWouldChange) {
  const std::wstring top = root_ + L"\\names";
  ASSERT_NO_FATAL_FAILURE(MakeFolder(top));
  const std::wstring files[] = {L"a.", L"a", L"b ", L"...", L"nul", L"CON.txt", L"com1"};
  for (const std::wstring& name : files) ASSERT_NO_FATAL_FAILURE(MakeFile(top + L"\\" + name));
  ASSERT_NO_FATAL_FAILURE(MakeFolder(top + L"\\dir. "));
  ASSERT_NO_FATAL_FAILURE(MakeFile(top + L"\\dir. \\x.", FILE_ATTRIBUTE_READONLY));
  LoggingFileTree logging(files_);

  DeleteFolderTree(logging, U(top));

  EXPECT_FALSE(Exists(top)) << Dump(logging.removals);
  for (const auto& removal : logging.removals) EXPECT_TRUE(removal.ok) << Dump(logging.removals);
}

TEST_F(WinStorage, AFileThatTurnedReadOnlyAfterTheListingIsStillRemoved) {
  const std::wstring folder = root_ + L"\\stale";
  ASSERT_NO_FATAL_FAILURE(MakeTree(folder, {{L"plain.txt", 0}}));
  const std::wstring path = folder + L"\\plain.txt";
  const OpenedFolder opened = files_.OpenFolderForRemoval(U(folder));
  ASSERT_NE(opened.handle, kNoFile);
  ASSERT_EQ(files_.ListFolderEntries(opened.handle, 0x17).value_or(std::vector<FolderEntry>()).size(),
            3u);
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));

  EXPECT_TRUE(files_.RemoveFile(opened.handle, u"plain.txt"));
  EXPECT_FALSE(Exists(path));
  EXPECT_TRUE(files_.RemoveFolder(opened.handle));
  files_.CloseFolder(opened.handle);
  EXPECT_FALSE(Exists(folder));
}

// A hard link shares its attributes with every other name of the file: the
// removal never clears them, so a read-only file elsewhere stays read-only,
// and the link stays where it could only go by clearing them.
TEST_F(WinStorage, AHardLinkToAReadOnlyFileOutsideLeavesItsAttributesAlone) {
  const std::wstring sentinel = root_ + L"\\sentinel.txt";
  const std::wstring top = root_ + L"\\tree";
  ASSERT_NO_FATAL_FAILURE(MakeFile(sentinel, FILE_ATTRIBUTE_READONLY));
  ASSERT_NO_FATAL_FAILURE(MakeTree(top, {{L"own.txt", FILE_ATTRIBUTE_READONLY}}));
  ASSERT_TRUE(CreateHardLinkW((top + L"\\link.txt").c_str(), sentinel.c_str(), nullptr))
      << "error " << GetLastError();

  DeleteFolderTree(files_, U(top));

  EXPECT_TRUE(Exists(sentinel));
  EXPECT_EQ(Content(sentinel), "data");
  EXPECT_EQ(GetFileAttributesW(sentinel.c_str()) & FILE_ATTRIBUTE_READONLY,
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(Exists(top + L"\\own.txt"));
}

TEST_F(WinStorage, FileCallsRefusePathsAndNamesHoldingNul) {
  const std::wstring plainFile = root_ + L"\\f.txt";
  const std::wstring plainFolder = root_ + L"\\d";
  ASSERT_NO_FATAL_FAILURE(MakeFile(plainFile));
  ASSERT_NO_FATAL_FAILURE(MakeFolder(plainFolder));
  // Cut at the NUL these would name the real file and folder.
  const std::u16string file = U(plainFile) + u'\0' + u"x";
  const std::u16string folder = U(plainFolder) + u'\0' + u"x";
  EXPECT_EQ(files_.ReadAttributes(file).presence, Presence::kAbsent);
  EXPECT_EQ(files_.OpenFolderForRemoval(folder).handle, kNoFile);
  EXPECT_EQ(files_.ResolveFolder(folder).presence, Presence::kAbsent);
  const OpenedFolder root = files_.OpenFolderForRemoval(U(root_));
  ASSERT_NE(root.handle, kNoFile);
  for (const std::u16string& name :
       {std::u16string(u"f.txt") + u'\0' + u"x", std::u16string(u"d") + u'\0', std::u16string(u"d\\..\\f.txt"),
        std::u16string(u".."), std::u16string()}) {
    EXPECT_FALSE(files_.RemoveFile(root.handle, name)) << Narrow(name);
    EXPECT_EQ(files_.OpenFolderEntry(root.handle, name).handle, kNoFile) << Narrow(name);
  }
  EXPECT_TRUE(Exists(plainFile));
  EXPECT_TRUE(Exists(plainFolder));

  // The same calls on the plain names do their work.
  EXPECT_TRUE(files_.RemoveFile(root.handle, u"f.txt"));
  const OpenedFolder sub = files_.OpenFolderEntry(root.handle, u"d");
  ASSERT_NE(sub.handle, kNoFile);
  EXPECT_TRUE(files_.RemoveFolder(sub.handle));
  files_.CloseFolder(sub.handle);
  files_.CloseFolder(root.handle);
  EXPECT_FALSE(Exists(plainFile));
  EXPECT_FALSE(Exists(plainFolder));
  EXPECT_EQ(files_.ReadAttributes(U(plainFile)).presence, Presence::kAbsent);
}

// ---- Deletion by handle: which call, and what when one fails --------------

// Stands in for SetFileInformationByHandle: logs each call and fails the
// chosen disposition classes with the chosen error before they reach the
// system. FileDispositionInfoEx, where let through, is carried out with
// FileDispositionInfo, as Wine lacks it (its read-only flag by clearing the
// bit unseen).
struct ScriptedCalls {
  static DWORD exError;     // 0: let FileDispositionInfoEx through
  static DWORD plainError;  // 0: let FileDispositionInfo through
  static std::vector<std::string> log;

  static BOOL WINAPI Set(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID data, DWORD size) {
    if (kind == static_cast<FILE_INFO_BY_HANDLE_CLASS>(21)) {
      const DWORD flags = *static_cast<DWORD*>(data);
      log.push_back("ex " + std::to_string(flags));
      if (exError) return SetLastError(exError), FALSE;
      if (flags & 0x10) {  // what the read-only flag spares the caller
        FILE_BASIC_INFO basic = {};
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
      }
      FILE_DISPOSITION_INFO plain{(flags & 1) != 0};
      return SetFileInformationByHandle(handle, FileDispositionInfo, &plain, sizeof plain);
    }
    if (kind == FileDispositionInfo) {
      log.push_back("plain");
      if (plainError) return SetLastError(plainError), FALSE;
    }
    if (kind == FileBasicInfo)
      log.push_back(static_cast<FILE_BASIC_INFO*>(data)->FileAttributes & FILE_ATTRIBUTE_READONLY
                        ? "read-only set"
                        : "read-only cleared");
    return SetFileInformationByHandle(handle, kind, data, size);
  }
};
DWORD ScriptedCalls::exError = 0;
DWORD ScriptedCalls::plainError = 0;
std::vector<std::string> ScriptedCalls::log;

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += (out.empty() ? "" : ", ") + line;
  return out;
}

TEST_F(WinStorage, DeletionByHandleFallsBackCallByCall) {
  constexpr DWORD kReadOnly = FILE_ATTRIBUTE_READONLY;
  const struct {
    const char* what;
    DWORD attributes;
    DWORD exError, plainError;
    bool deleted;
    std::vector<std::string> calls;
  } cases[] = {
      {"the POSIX call with the read-only flag does it all", kReadOnly, 0, 0, true, {"ex 19"}},
      {"unknown to the system: the plain call", 0, ERROR_INVALID_PARAMETER, 0, true,
       {"ex 19", "ex 3", "plain"}},
      {"unknown to the volume: the plain call", 0, ERROR_NOT_SUPPORTED, 0, true,
       {"ex 19", "ex 3", "plain"}},
      {"read-only without the flag: cleared through the handle first", kReadOnly,
       ERROR_INVALID_PARAMETER, 0, true,
       {"ex 19", "ex 3", "plain", "read-only cleared", "plain"}},
      {"any other refusal ends it", 0, ERROR_ACCESS_DENIED, 0, false, {"ex 19"}},
      {"a plain call refused for another reason ends it", 0, ERROR_INVALID_PARAMETER,
       ERROR_SHARING_VIOLATION, false, {"ex 19", "ex 3", "plain"}},
      {"read-only and still refused: the bit is put back", kReadOnly, ERROR_INVALID_PARAMETER,
       ERROR_ACCESS_DENIED, false,
       {"ex 19", "ex 3", "plain", "read-only cleared", "plain", "read-only set"}},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring path = root_ + L"\\file" + std::to_wstring(index++) + L".txt";
    ASSERT_NO_FATAL_FAILURE(MakeFile(path, c.attributes));
    const HANDLE handle =
        CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    ScriptedCalls::exError = c.exError;
    ScriptedCalls::plainError = c.plainError;
    ScriptedCalls::log.clear();
    FileInformationCalls calls;
    calls.set = &ScriptedCalls::Set;

    EXPECT_EQ(DeleteByHandle(handle, calls), c.deleted);
    CloseHandle(handle);

    EXPECT_EQ(Joined(ScriptedCalls::log), Joined(c.calls));
    EXPECT_EQ(Exists(path), !c.deleted);
    if (!c.deleted) {
      EXPECT_EQ(GetFileAttributesW(path.c_str()) & kReadOnly, c.attributes & kReadOnly);
    }
  }
}

// A folder's read-only bit as Windows before 10 1809 keeps it, where no
// deletion ignores it (Wine ignores the bit on folders): the stand-ins know
// no FileDispositionInfoEx, report the bit, refuse the plain deletion while
// it is set, and let it go only when the real handle lets its attributes be
// written.
struct ReadOnlyFolderCalls {
  static bool readOnly;
  static std::vector<std::string> log;

  static BOOL WINAPI Set(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID data, DWORD size) {
    if (kind == static_cast<FILE_INFO_BY_HANDLE_CLASS>(21)) {
      log.push_back("ex");
      return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    }
    if (kind == FileDispositionInfo) {
      log.push_back("plain");
      if (readOnly) return SetLastError(ERROR_ACCESS_DENIED), FALSE;
    }
    // Wine writes attributes through any handle; Windows only through one
    // opened to write them.
    if (kind == FileBasicInfo && !(GrantedAccess(handle) & FILE_WRITE_ATTRIBUTES)) {
      log.push_back("attributes refused");
      return SetLastError(ERROR_ACCESS_DENIED), FALSE;
    }
    const BOOL done = SetFileInformationByHandle(handle, kind, data, size);
    if (kind == FileBasicInfo) {
      log.push_back(done ? "attributes written" : "attributes refused");
      if (done) readOnly = static_cast<FILE_BASIC_INFO*>(data)->FileAttributes & FILE_ATTRIBUTE_READONLY;
    }
    return done;
  }
  static ACCESS_MASK GrantedAccess(HANDLE handle) {
    OBJECT_BASIC_INFORMATION info = {};
    ULONG size = 0;
    return NtQueryObject(handle, ObjectBasicInformation, &info, sizeof info, &size) < 0
               ? 0
               : info.GrantedAccess;
  }
  static BOOL WINAPI Get(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID data, DWORD size) {
    const BOOL done = GetFileInformationByHandleEx(handle, kind, data, size);
    if (done && kind == FileBasicInfo && readOnly)
      static_cast<FILE_BASIC_INFO*>(data)->FileAttributes |= FILE_ATTRIBUTE_READONLY;
    return done;
  }
};
bool ReadOnlyFolderCalls::readOnly = false;
std::vector<std::string> ReadOnlyFolderCalls::log;

// A read-only folder holding a read-only file, where the system cannot
// delete regardless of the bit: the file goes, and the folder's bit is
// cleared through the folder's own handle, so that it goes too.
TEST_F(WinStorage, AReadOnlyFolderLosesItsBitThroughItsOwnHandle) {
  const std::wstring folder = root_ + L"\\read-only";
  ASSERT_NO_FATAL_FAILURE(MakeTree(folder, {{L"file.txt", FILE_ATTRIBUTE_READONLY}}));
  const OpenedFolder opened = files_.OpenFolderForRemoval(U(folder));
  ASSERT_NE(opened.handle, kNoFile);
  ASSERT_TRUE(opened.deletable);
  EXPECT_TRUE(files_.RemoveFile(opened.handle, u"file.txt"));
  ReadOnlyFolderCalls::readOnly = true;
  ReadOnlyFolderCalls::log.clear();
  FileInformationCalls calls;
  calls.set = &ReadOnlyFolderCalls::Set;
  calls.get = &ReadOnlyFolderCalls::Get;

  EXPECT_TRUE(DeleteByHandle(reinterpret_cast<HANDLE>(opened.handle), calls));
  files_.CloseFolder(opened.handle);

  EXPECT_EQ(Joined(ReadOnlyFolderCalls::log), "ex, ex, plain, attributes written, plain");
  EXPECT_FALSE(Exists(folder));
}

// Stands in for Sleep: logs each nap, and the first one lets go of a file
// that another program held.
struct Naps {
  static HANDLE held;
  static std::vector<DWORD> log;
  static void WINAPI Nap(DWORD ms) {
    log.push_back(ms);
    if (held) CloseHandle(std::exchange(held, nullptr));
  }
};
HANDLE Naps::held = nullptr;
std::vector<DWORD> Naps::log;

// A folder whose last file was deleted while another program still held it
// answers "not empty" until that program lets go: the removal waits for it.
// A folder that stays "not empty" waits only as long as the run's budget of
// waits allows, and the folders after it do not wait at all (told by the
// answers alone: Wine accepts a second deletion of a folder that holds
// something, and keeps the folder).
TEST_F(WinStorage, AFolderStillEmptyingIsWaitedForWithinTheRunsBudget) {
  const std::wstring going = root_ + L"\\going";
  ASSERT_NO_FATAL_FAILURE(MakeTree(going, {{L"held.txt", 0}}));
  Naps::held = CreateFileW((going + L"\\held.txt").c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(Naps::held, INVALID_HANDLE_VALUE);
  Naps::log.clear();
  NotEmptyRetry retry(100, &Naps::Nap);
  const OpenedFolder opened = files_.OpenFolderForRemoval(U(going));
  EXPECT_TRUE(files_.RemoveFile(opened.handle, u"held.txt"));
  EXPECT_TRUE(retry.Run([&] { return DeleteByHandle(reinterpret_cast<HANDLE>(opened.handle)); }));
  files_.CloseFolder(opened.handle);
  if (Naps::held) CloseHandle(std::exchange(Naps::held, nullptr));
  EXPECT_FALSE(Exists(going));
  EXPECT_LE(Naps::log.size(), 1u) << "at most one nap, which lets the file go";

  const auto notEmpty = [] { return SetLastError(ERROR_DIR_NOT_EMPTY), false; };
  const DWORD left = retry.BudgetLeftMs();
  std::vector<DWORD> expected;
  for (DWORD wait = 1, budget = left; wait <= 64 && budget > 0; budget -= expected.back(), wait *= 2)
    expected.push_back(wait < budget ? wait : budget);
  Naps::log.clear();
  EXPECT_FALSE(retry.Run(notEmpty));
  EXPECT_EQ(Naps::log, expected) << left << " ms left of 100";
  EXPECT_EQ(retry.BudgetLeftMs(), 0u);
  Naps::log.clear();
  EXPECT_FALSE(retry.Run(notEmpty));
  EXPECT_TRUE(Naps::log.empty());
  Naps::log.clear();
  EXPECT_FALSE(retry.Run([] { return SetLastError(ERROR_ACCESS_DENIED), false; }));
  EXPECT_TRUE(Naps::log.empty()) << "another refusal is not waited for";
}


// A folder resolves to its real path; only what cannot be there, or is not,
// is absent.
TEST_F(WinStorage, ResolvesFoldersToTheirRealPaths) {
  ASSERT_NO_FATAL_FAILURE(MakeFolder(root_ + L"\\Sub"));
  ASSERT_NO_FATAL_FAILURE(MakeFile(root_ + L"\\Sub\\file.txt"));
  // No path past MAX_PATH here: Wine 8's GetFinalPathNameByHandleW cannot
  // give one back.
  std::wstring lower = root_ + L"\\sub";
  std::transform(lower.begin(), lower.end(), lower.begin(), ::towlower);
  constexpr Presence kThere = Presence::kThere, kAbsent = Presence::kAbsent;
  const struct {
    std::wstring in, out;
    Presence folder, entry;  // what ResolveFolder and ReadAttributes tell
  } cases[] = {
      {root_ + L"\\Sub", root_ + L"\\Sub", kThere, kThere},
      {root_ + L"\\Sub\\", root_ + L"\\Sub", kThere, kThere},
      {lower, root_ + L"\\Sub", kThere, kThere},
      {root_ + L"\\Sub\\..\\Sub", root_ + L"\\Sub", kThere, kThere},
      {L"C:\\", L"C:\\", kThere, kThere},
      {L"C:\\windows\\", L"C:\\windows", kThere, kThere},
      {root_ + L"\\Sub\\file.txt", L"", kAbsent, kThere},
      {root_ + L"\\missing", L"", kAbsent, kAbsent},
      {root_ + L"\\missing\\deeper", L"", kAbsent, kAbsent},
      {root_ + L"\\Sub\\file.txt\\deeper", L"", kAbsent, kAbsent},
      {root_ + L"\\" + std::wstring(300, L'Q'), L"", kAbsent, kAbsent},
      {root_ + L"\\CON", L"", kAbsent, kAbsent},
      {L"", L"", kAbsent, kAbsent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.in));
    const FolderLookup found = files_.ResolveFolder(U(c.in));
    EXPECT_EQ(found.presence, c.folder);
    EXPECT_EQ(Narrow(found.real), Narrow(c.out));
    EXPECT_EQ(files_.ReadAttributes(U(c.in)).presence, c.entry);
  }
}

// A folder marked for deletion is gone once the last handle to it closes;
// meanwhile Windows refuses to open it, with access denied, which is no
// sign that it stays.
TEST_F(WinStorage, AFolderPendingDeletionCountsAsGone) {
  const std::wstring folder = root_ + L"\\pending";
  ASSERT_NO_FATAL_FAILURE(MakeFolder(folder));
  const HANDLE held = CreateFileW(folder.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  FILE_DISPOSITION_INFO disposition = {TRUE};
  ASSERT_TRUE(SetFileInformationByHandle(held, FileDispositionInfo, &disposition,
                                         sizeof disposition))
      << "error " << GetLastError();
  // Each call is checked where this system refuses it (Wine opens such a
  // folder, and shows its attributes, as if nothing were pending).
  const HANDLE opened = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const bool openRefused = opened == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED;
  if (opened != INVALID_HANDLE_VALUE) CloseHandle(opened);
  const bool attributesRefused = GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES &&
                                 GetLastError() == ERROR_ACCESS_DENIED;
  if (openRefused) {
    EXPECT_EQ(files_.ResolveFolder(U(folder)).presence, Presence::kAbsent);
  }
  if (attributesRefused) {
    EXPECT_EQ(files_.ReadAttributes(U(folder)).presence, Presence::kAbsent);
  }
  CloseHandle(held);
  EXPECT_FALSE(Exists(folder));
  if (!openRefused && !attributesRefused)
    GTEST_SKIP() << "this system still shows a folder pending deletion by its path";
}

// A failed look-up is read by the error Windows gives and, where that is
// access denied, by the NT status beneath it: a name pending deletion is as
// good as gone, a refusal tells nothing.
TEST(PresenceAfterFailure, OnlyNotFoundAndPendingDeletionAreAbsent) {
  const struct {
    const char* what;
    ULONG status;
    Presence expected;
  } cases[] = {
      {"name not found", 0xC0000034, Presence::kAbsent},
      {"path not found", 0xC000003A, Presence::kAbsent},
      {"name invalid", 0xC0000033, Presence::kAbsent},
      {"delete pending", 0xC0000056, Presence::kAbsent},
      {"access denied", 0xC0000022, Presence::kUnknown},
      {"sharing violation", 0xC0000043, Presence::kUnknown},
      {"device not ready", 0xC00000A3, Presence::kUnknown},
      {"bad network path", 0xC00000BE, Presence::kUnknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // As a failing call does: the status kept, its Win32 error set.
    SetLastError(RtlNtStatusToDosError(static_cast<NTSTATUS>(c.status)));
    EXPECT_EQ(PresenceAfterFailure(), c.expected) << "error " << GetLastError();
  }
}

TEST_F(WinStorage, ListsTheSystemFoldersOnce) {
  const std::vector<std::u16string> folders = machine_.SystemFolders();
  std::set<std::string> folded;
  for (const std::u16string& folder : folders) {
    std::string name = Narrow(folder);
    EXPECT_FALSE(name.empty());
    EXPECT_TRUE(name.size() == 3 || name.back() != '\\') << name;
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    EXPECT_TRUE(folded.insert(name).second) << "twice: " << name;
  }
  for (const char* expected :
       {"c:\\windows", "c:\\windows\\system32", "c:\\program files",
        "c:\\program files (x86)", "c:\\program files\\common files",
        "c:\\program files (x86)\\common files", "c:\\programdata", "c:\\users"})
    EXPECT_EQ(folded.count(expected), 1u) << expected;
  std::string all;
  for (const std::string& name : folded) all += name + "\n";
  std::printf("system folders:\n%s", all.c_str());
}

// The computer's own names, as the system records them, and its drives'
// volumes: the names a path may give a volume instead of its drive, each
// naming the same folder as the drive does.
TEST_F(WinStorage, TheMachinesNamesAndItsDrivesVolumes) {
  wchar_t own[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  ASSERT_TRUE(GetComputerNameW(own, &size));
  const std::vector<std::u16string> names = machine_.ComputerNames();
  EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::u16string& name) {
    return CompareStringOrdinal(Wide(name).c_str(), -1, own, -1, TRUE) == CSTR_EQUAL;
  })) << Narrow(std::wstring(own));
  for (const std::u16string& name : names) EXPECT_FALSE(name.empty());

  bool sawC = false;
  for (const DriveVolume& drive : machine_.DriveVolumes()) {
    EXPECT_FALSE(drive.names.empty()) << static_cast<char>(drive.letter);
    const std::wstring windowsOnDrive = std::wstring(1, static_cast<wchar_t>(drive.letter)) + L":\\windows";
    for (const std::u16string& name : drive.names) {
      std::printf("%c: %s\n", static_cast<char>(drive.letter), Narrow(name).c_str());
      if (drive.letter != u'C') continue;
      sawC = true;
      // As a path reads it: the device through the root of all devices,
      // the volume by its own name.
      const std::wstring path =
          (name[0] == u'\\' ? L"\\\\?\\GLOBALROOT" : L"\\\\?\\") + Wide(name) + L"\\windows";
      const DWORD attributes = GetFileAttributesW(path.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES && GetLastError() != ERROR_FILE_NOT_FOUND &&
          GetLastError() != ERROR_PATH_NOT_FOUND) {
        std::printf("  (this system does not open %s: error %lu)\n", Narrow(path).c_str(), GetLastError());
        continue;
      }
      EXPECT_EQ(attributes, GetFileAttributesW(windowsOnDrive.c_str())) << Narrow(path);
    }
  }
  EXPECT_TRUE(sawC);
}

// What decides safety comes from the machine's record, never from the
// environment, which the user sets for every program he starts.
TEST_F(WinStorage, SafetyFoldersComeFromTheMachineNotTheEnvironment) {
  const std::u16string profile = machine_.UserProfileFolder();
  const std::u16string expanded = registry_.ExpandSystemText(
      u"%ProgramFiles%|%ProgramW6432%|%CommonProgramW6432%|%SystemDrive%|%windir%|%ProgramData%|"
      u"%KESTRELVIN_UNSET%");
  const std::vector<std::u16string> folders = machine_.SystemFolders();
  const wchar_t* names[] = {L"USERPROFILE", L"ProgramFiles", L"ProgramW6432",
                            L"CommonProgramW6432", L"SystemDrive", L"windir", L"ProgramData"};
  std::vector<std::pair<std::wstring, std::wstring>> saved;
  for (const wchar_t* name : names) {
    wchar_t buffer[1024] = {};
    GetEnvironmentVariableW(name, buffer, 1024);
    saved.emplace_back(name, buffer);
    ASSERT_TRUE(SetEnvironmentVariableW(name, L"Q:\\kestrelvin-env"));
  }
  EXPECT_EQ(Narrow(machine_.UserProfileFolder()), Narrow(profile));
  EXPECT_EQ(Narrow(registry_.ExpandSystemText(
                u"%ProgramFiles%|%ProgramW6432%|%CommonProgramW6432%|%SystemDrive%|%windir%|"
                u"%ProgramData%|%KESTRELVIN_UNSET%")),
            Narrow(expanded));
  EXPECT_EQ(machine_.SystemFolders(), folders);
  for (const auto& [name, value] : saved)
    SetEnvironmentVariableW(name.c_str(), value.empty() ? nullptr : value.c_str());
  EXPECT_FALSE(profile.empty());
  EXPECT_EQ(expanded.find(u"%"), expanded.rfind(u"%KESTRELVIN_UNSET%")) << Narrow(expanded);
  std::printf("profile: %s\nexpanded: %s\n", Narrow(profile).c_str(), Narrow(expanded).c_str());
}

// ---- Registry ----------------------------------------------------------------

constexpr wchar_t kTestKeys[] = L"SOFTWARE\\Kestrelvin test";

HKEY CreateKey(HKEY root, const std::wstring& path, REGSAM view) {
  HKEY key = nullptr;
  const LSTATUS status = RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0,
                                         KEY_ALL_ACCESS | view, nullptr, &key, nullptr);
  EXPECT_EQ(status, ERROR_SUCCESS) << Narrow(path);
  return key;
}

void SetValue(HKEY key, const wchar_t* name, DWORD type, const void* data, DWORD size) {
  ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size),
            ERROR_SUCCESS)
      << Narrow(name);
}

void SetText(HKEY key, const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ) {
  SetValue(key, name, type, text.c_str(),
           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

LSTATUS OpenStatus(HKEY root, const std::wstring& path, REGSAM view) {
  HKEY key = nullptr;
  const LSTATUS status = RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key);
  if (status == ERROR_SUCCESS) RegCloseKey(key);
  return status;
}

void DeleteTree(HKEY root, const std::wstring& path, REGSAM view) {
  const std::size_t cut = path.rfind(L'\\');
  HKEY parent = nullptr;
  if (RegOpenKeyExW(root, path.substr(0, cut).c_str(), 0, KEY_ALL_ACCESS | view, &parent) !=
      ERROR_SUCCESS)
    return;
  RegDeleteTreeW(parent, path.substr(cut + 1).c_str());
  RegCloseKey(parent);
}

// The user's own profile is the one the system's profile list records for
// the account of the process's token: moved there, it moves.
TEST_F(WinStorage, TheUsersProfileIsTheOneTheProfileListRecordsForTheAccount) {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, user.data(), size, &size));
  CloseHandle(token);
  wchar_t* sid = nullptr;
  ASSERT_TRUE(ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid));
  const std::wstring key =
      std::wstring(L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\") + sid;
  LocalFree(sid);
  HKEY entry = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0,
                          KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_64KEY, &entry),
            ERROR_SUCCESS);
  wchar_t saved[MAX_PATH] = {};
  DWORD savedSize = sizeof saved, savedType = 0;
  ASSERT_EQ(RegQueryValueExW(entry, L"ProfileImagePath", nullptr, &savedType,
                             reinterpret_cast<BYTE*>(saved), &savedSize),
            ERROR_SUCCESS);
  const std::u16string before = machine_.UserProfileFolder();
  SetText(entry, L"ProfileImagePath", L"%SystemDrive%\\kestrelvin-test\\Moved\\", REG_EXPAND_SZ);
  const std::u16string moved = machine_.UserProfileFolder();
  SetValue(entry, L"ProfileImagePath", savedType, saved, savedSize);
  RegCloseKey(entry);
  EXPECT_EQ(Narrow(moved), "C:\\kestrelvin-test\\Moved");
  EXPECT_EQ(machine_.UserProfileFolder(), before);
}

// The profiles come from the system's profile list and its profiles root;
// the user's own is among them, and so is every other folder there.
TEST_F(WinStorage, ListsEveryProfileAndTheSharedFolders) {
  const std::u16string own = machine_.UserProfileFolder();
  ASSERT_FALSE(own.empty());
  const std::size_t cut = own.rfind(u'\\');
  ASSERT_NE(cut, std::u16string::npos);
  const std::wstring root = Wide(own.substr(0, cut));
  const std::wstring other = root + L"\\Kestrelvin other " + testName_;
  ASSERT_NO_FATAL_FAILURE(MakeFolder(other));
  // A profile only the list knows of, outside the profiles root, recorded
  // with an environment reference as Windows records them.
  const std::wstring listKey =
      L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5-21-" + testName_;
  const HKEY entry = CreateKey(HKEY_LOCAL_MACHINE, listKey, KEY_WOW64_64KEY);
  ASSERT_NE(entry, nullptr);
  SetText(entry, L"ProfileImagePath", L"%SystemDrive%\\kestrelvin-test\\Listed\\", REG_EXPAND_SZ);
  RegCloseKey(entry);

  std::set<std::string> profiles;
  for (const std::u16string& folder : machine_.ProfileFolders()) {
    std::string name = Narrow(folder);
    EXPECT_TRUE(name.empty() || name.back() != '\\') << name;
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    profiles.insert(name);
  }
  RemoveDirectoryW(other.c_str());
  DeleteTree(HKEY_LOCAL_MACHINE, listKey, KEY_WOW64_64KEY);
  auto lower = [](std::wstring s) {
    std::transform(s.begin(), s.end(), s.begin(), ::towlower);
    return Narrow(s);
  };
  EXPECT_EQ(profiles.count(lower(Wide(own))), 1u);
  EXPECT_EQ(profiles.count(lower(root + L"\\Public")), 1u);
  EXPECT_EQ(profiles.count(lower(other)), 1u);
  EXPECT_EQ(profiles.count("c:\\kestrelvin-test\\listed"), 1u);

  std::set<std::string> shared;
  for (const std::u16string& folder : machine_.SharedDataFolders()) shared.insert(lower(Wide(folder)));
  for (const char* expected :
       {"c:\\programdata", "c:\\program files\\common files", "c:\\program files (x86)\\common files"})
    EXPECT_EQ(shared.count(expected), 1u) << expected;
  // Both views' Program Files, each once, whichever view this program has.
  std::vector<std::string> programFiles;
  for (const std::u16string& folder : machine_.ProgramFilesFolders())
    programFiles.push_back(lower(Wide(folder)));
  std::sort(programFiles.begin(), programFiles.end());
  EXPECT_EQ(programFiles, (std::vector<std::string>{"c:\\program files", "c:\\program files (x86)"}));
}

class WinRegistry : public WinStorage {
 protected:
  void SetUp() override {
    WinStorage::SetUp();
    keyPath_ = std::wstring(kTestKeys) + L"\\" + testName_;
  }
  void TearDown() override {
    DeleteTree(HKEY_LOCAL_MACHINE, keyPath_, KEY_WOW64_32KEY);
    DeleteTree(HKEY_LOCAL_MACHINE, keyPath_, KEY_WOW64_64KEY);
  }
  std::wstring keyPath_;
};

TEST_F(WinRegistry, ReadsTextAndNumbersFromThe32BitView) {
  const HKEY key = CreateKey(HKEY_LOCAL_MACHINE, keyPath_, KEY_WOW64_32KEY);
  ASSERT_NE(key, nullptr);
  SetText(key, L"Programs", L"C:\\Menu\\Programs");
  SetText(key, L"Empty", L"");
  const DWORD five = 5, minusOne = 0xFFFFFFFF;
  SetValue(key, L"Number", REG_DWORD, &five, sizeof five);
  SetValue(key, L"Negative", REG_DWORD, &minusOne, sizeof minusOne);
  SetText(key, L"Expand", L"%windir%\\x", REG_EXPAND_SZ);
  SetValue(key, L"Binary", REG_BINARY, "\x01\x02\x03", 3);
  SetValue(key, L"Multi", REG_MULTI_SZ, L"a\0b\0", 5 * sizeof(wchar_t));
  RegCloseKey(key);
  // The same key in the 64-bit view holds a value the 32-bit one lacks.
  const HKEY key64 = CreateKey(HKEY_LOCAL_MACHINE, keyPath_, KEY_WOW64_64KEY);
  ASSERT_NE(key64, nullptr);
  SetText(key64, L"Only64", L"wrong view");
  RegCloseKey(key64);

  const std::u16string path = U(keyPath_);
  const RegistryValue untouched = std::u16string(u"untouched");
  const struct {
    const char16_t* name;
    std::int32_t status;
    RegistryValue value;
  } cases[] = {
      {u"Programs", 0, std::u16string(u"C:\\Menu\\Programs") + u'\0'},
      {u"Empty", 0, std::u16string(1, u'\0')},
      {u"Number", 0, std::int32_t{5}},
      {u"Negative", 0, std::int32_t{-1}},
      {u"Expand", kUnhandledType, untouched},
      {u"Binary", kUnhandledType, untouched},
      {u"Multi", kUnhandledType, untouched},
      {u"Absent", ERROR_FILE_NOT_FOUND, untouched},
      {u"Only64", ERROR_FILE_NOT_FOUND, untouched},
  };
  RegKey handle = 0;
  ASSERT_EQ(registry_.RegOpenKeyExW(kHkeyLocalMachine, path, 0, KEY_READ, handle), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(std::u16string(c.name)));
    RegistryValue value = untouched;
    EXPECT_EQ(QueryRegistryValue(registry_, handle, c.name, value), c.status);
    EXPECT_EQ(Describe(value), Describe(c.value));
    const RegistryValue read = ReadRegistryValue(registry_, kHkeyLocalMachine, path, c.name);
    EXPECT_EQ(Describe(read), Describe(c.status == 0 ? c.value : RegistryValue{}));
  }
  EXPECT_EQ(registry_.RegCloseKey(handle), 0);

  EXPECT_EQ(Describe(ReadRegistryValue(registry_, kHkeyLocalMachine, path + u"\\Absent",
                                       u"Programs")),
            "(empty)");
}

// Keys and values are reached by their own names whatever the code page: ©
// is outside code page 932, Ł outside 1252. How the code page reads bytes
// (the name an ANSI setup gives a key) is the system's own.
TEST_F(WinRegistry, AKeyNamedOutsideTheCodePageIsReadAndDeleted) {
  const std::wstring sample = keyPath_ + L"\\Sample\u00A9 \u0141 6.5 control";
  const HKEY key = CreateKey(HKEY_LOCAL_MACHINE, sample, KEY_WOW64_32KEY);
  ASSERT_NE(key, nullptr);
  SetText(key, L"Programs", L"C:\\x\u00A9");
  SetText(key, L"Name \u00A9\u0141", L"C:\\y");
  RegCloseKey(key);
  RegCloseKey(CreateKey(HKEY_LOCAL_MACHINE, sample, KEY_WOW64_64KEY));

  // 0xA9 is © in code page 1252 and "ｩ" in 932.
  const char16_t read = GetACP() == 932 ? u'\uFF69' : u'\u00A9';
  if (GetACP() == 1252 || GetACP() == 932) {
    EXPECT_EQ(Narrow(registry_.FromAnsi("x\xA9")), Narrow(std::u16string(u"x") + read));
    EXPECT_EQ(registry_.FromAnsi(std::string("a\0\xA9", 3)), std::u16string(u"a\0", 2) + read);
  }

  const std::u16string path = U(sample);
  EXPECT_EQ(FindRegistryKey(registry_, kHkeyLocalMachine, path), Presence::kThere);
  EXPECT_EQ(Describe(ReadRegistryValue(registry_, kHkeyLocalMachine, path, u"Programs")),
            Describe(std::u16string(u"C:\\x\u00A9") + u'\0'));
  EXPECT_EQ(ReadRegistryText(registry_, kHkeyLocalMachine, path, u"Name \u00A9\u0141", false),
            u"C:\\y");

  DeleteRegistryKey(registry_, kHkeyLocalMachine, path);
  EXPECT_EQ(OpenStatus(HKEY_LOCAL_MACHINE, sample, KEY_WOW64_32KEY), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindRegistryKey(registry_, kHkeyLocalMachine, path), Presence::kAbsent);
  // Only the 32-bit view's key goes.
  EXPECT_EQ(OpenStatus(HKEY_LOCAL_MACHINE, sample, KEY_WOW64_64KEY), ERROR_SUCCESS);

  // Deleting it again is silent and leaves the key above.
  DeleteRegistryKey(registry_, kHkeyLocalMachine, path);
  EXPECT_EQ(OpenStatus(HKEY_LOCAL_MACHINE, keyPath_, KEY_WOW64_32KEY), ERROR_SUCCESS);
}

// A folder's text is read through the wide entry point: a profile name with
// a letter outside the ANSI code page (Polish, Greek) comes back exactly,
// not as "?" nor as a look-alike, from a key named outside it too.
TEST_F(WinRegistry, ReadsAFoldersTextWithEveryLetter) {
  const std::wstring sample = keyPath_ + L"\\Sample\u00A9 6.5 control";
  const HKEY key = CreateKey(HKEY_LOCAL_MACHINE, sample, KEY_WOW64_32KEY);
  ASSERT_NE(key, nullptr);
  const std::wstring polish = L"C:\\users\\\u0141ukasz \u0142\\Start Menu\\Programs";
  const std::wstring greek = L"C:\\users\\\u03A9\u03BC\u03AD\u03B3\u03B1";
  SetText(key, L"Programs", polish);
  SetText(key, L"Greek", greek, REG_EXPAND_SZ);
  SetText(key, L"Expand", L"%SystemDrive%\\Apps %KESTRELVIN_TEST_DRIVE%", REG_EXPAND_SZ);
  SetValue(key, L"Padded", REG_SZ, L"C:\\P\0\\..\0", 8 * sizeof(wchar_t));
  SetValue(key, L"Unended", REG_SZ, L"C:\\U", 4 * sizeof(wchar_t));
  SetValue(key, L"Odd", REG_SZ, L"C:\\O", 4 * sizeof(wchar_t) + 1);
  SetText(key, L"Empty", L"");
  const DWORD five = 5;
  SetValue(key, L"Number", REG_DWORD, &five, sizeof five);
  SetValue(key, L"Multi", REG_MULTI_SZ, L"a\0b\0", 5 * sizeof(wchar_t));
  RegCloseKey(key);
  // The same key in the 64-bit view is not the product's.
  const HKEY key64 = CreateKey(HKEY_LOCAL_MACHINE, sample, KEY_WOW64_64KEY);
  SetText(key64, L"Only64", L"C:\\wrong view");
  RegCloseKey(key64);
  // References are expanded from the machine's own folders: the
  // environment, which the user sets, is not heard.
  wchar_t drive[MAX_PATH] = {};
  ASSERT_NE(GetEnvironmentVariableW(L"SystemDrive", drive, MAX_PATH), 0u);
  ASSERT_TRUE(SetEnvironmentVariableW(L"KESTRELVIN_TEST_DRIVE", L"D:"));
  ASSERT_TRUE(SetEnvironmentVariableW(L"SystemDrive", L"D:"));

  const std::u16string path = U(sample);
  const struct {
    const char16_t* name;
    bool expandable;
    std::wstring text;
  } cases[] = {
      {u"Programs", false, polish},
      {u"Programs", true, polish},
      {u"Greek", false, L""},  // an expandable text only where one is asked for
      {u"Greek", true, greek},
      {u"Expand", true, L"C:\\Apps %KESTRELVIN_TEST_DRIVE%"},
      {u"Padded", false, L"C:\\P"},
      {u"Unended", false, L"C:\\U"},
      {u"Odd", false, L"C:\\O"},
      {u"Empty", false, L""},
      {u"Number", true, L""},
      {u"Multi", true, L""},
      {u"Absent", true, L""},
      {u"Only64", true, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(std::u16string(c.name)) + (c.expandable ? " expandable" : ""));
    const std::u16string read =
        ReadRegistryText(registry_, kHkeyLocalMachine, path, c.name, c.expandable);
    EXPECT_EQ(read, U(c.text)) << Narrow(read);
  }
  SetEnvironmentVariableW(L"SystemDrive", drive);
  // The value read whole, its NUL kept: the same letters.
  const RegistryValue whole = ReadRegistryValue(registry_, kHkeyLocalMachine, path, u"Programs");
  EXPECT_EQ(RegistryValueToText(whole), U(polish) + u'\0');
  EXPECT_EQ(ReadRegistryText(registry_, kHkeyLocalMachine, path + u"\\Absent", u"Programs", true), u"");
}

// ---- Settings store ---------------------------------------------------------

constexpr wchar_t kSettingsRoot[] = L"Software\\VB and VBA Program Settings\\";

class WinSettings : public WinStorage {
 protected:
  void SetUp() override {
    WinStorage::SetUp();
    app_ = L"Kestrelvin test " + testName_;
    sibling_ = app_ + L" sibling";
  }
  void TearDown() override {
    DeleteTree(HKEY_CURRENT_USER, kSettingsRoot + app_, 0);
    DeleteTree(HKEY_CURRENT_USER, kSettingsRoot + sibling_, 0);
  }
  std::wstring app_, sibling_;
};

TEST_F(WinSettings, ReadsEntriesAndDeletesAllOfThem) {
  const std::wstring longText(10000, L'L');
  {
    const HKEY main = CreateKey(HKEY_CURRENT_USER, kSettingsRoot + app_ + L"\\Main", 0);
    ASSERT_NE(main, nullptr);
    SetText(main, L"Path", L"C:\\x\u00A9");
    SetText(main, L"Long", longText);
    SetValue(main, L"Padded", REG_SZ, L"abc\0\0", 6 * sizeof(wchar_t));
    SetValue(main, L"Unended", REG_SZ, L"xyz", 3 * sizeof(wchar_t));
    const DWORD seven = 7;
    SetValue(main, L"Number", REG_DWORD, &seven, sizeof seven);
    RegCloseKey(main);
    RegCloseKey(CreateKey(HKEY_CURRENT_USER, kSettingsRoot + app_ + L"\\Other\\Deeper", 0));
    const HKEY sibling = CreateKey(HKEY_CURRENT_USER, kSettingsRoot + sibling_ + L"\\Main", 0);
    SetText(sibling, L"Path", L"kept");
    RegCloseKey(sibling);
  }
  const std::u16string app = U(app_);
  const struct {
    std::u16string app, section, key, expected;
  } cases[] = {
      {app, u"Main", u"Path", u"C:\\x\u00A9"},
      {app, u"main", u"PATH", u"C:\\x\u00A9"},
      {app, u"Main", u"Long", U(longText)},
      {app, u"Main", u"Padded", u"abc"},
      {app, u"Main", u"Unended", u"xyz"},
      {app, u"Main", u"Number", u"default"},
      {app, u"Main", u"Absent", u"default"},
      {app, u"Absent", u"Path", u"default"},
      {app + u" absent", u"Main", u"Path", u"default"},
      {app + u'\0' + u"x", u"Main", u"Path", u"default"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Narrow(settings_.ReadSetting(c.app, c.section, c.key, u"default")),
              Narrow(c.expected))
        << Narrow(c.app) << " " << Narrow(c.section) << " " << Narrow(c.key);
  // A value that is there but is no text is told from one that is not there.
  const struct {
    std::u16string section, key;
    Presence presence;
  } lookups[] = {
      {u"Main", u"Path", Presence::kThere},    {u"Main", u"Number", Presence::kUnknown},
      {u"Main", u"Absent", Presence::kAbsent}, {u"Absent", u"Path", Presence::kAbsent},
  };
  for (const auto& l : lookups)
    EXPECT_EQ(settings_.LookUpSetting(app, l.section, l.key).presence, l.presence)
        << Narrow(l.section) << " " << Narrow(l.key);

  EXPECT_EQ(Narrow(settings_.DescribeSettingsLocation(app)),
            Narrow(u"HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\" + app));
  EXPECT_TRUE(settings_.SettingsExist(app));
  EXPECT_FALSE(settings_.SettingsExist(app + u" absent"));

  EXPECT_TRUE(settings_.DeleteAllSettings(app));
  EXPECT_FALSE(settings_.SettingsExist(app));
  EXPECT_EQ(OpenStatus(HKEY_CURRENT_USER, kSettingsRoot + app_, 0), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Narrow(settings_.ReadSetting(app, u"Main", u"Path", u"default")), "default");
  EXPECT_FALSE(settings_.DeleteAllSettings(app));
  EXPECT_FALSE(settings_.DeleteAllSettings(u""));

  EXPECT_TRUE(settings_.SettingsExist(U(sibling_)));
  EXPECT_EQ(Narrow(settings_.ReadSetting(U(sibling_), u"Main", u"Path", u"")), "kept");
}

// Makes `path` under HKEY_CURRENT_USER a registry link to `target`, a
// native key path such as "\\Registry\\Machine\\SOFTWARE\\x".
void MakeRegistryLink(const std::wstring& path, const std::wstring& target) {
  HKEY link = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr,
                            REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE,
                            KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, &link, nullptr),
            ERROR_SUCCESS);
  SetValue(link, L"SymbolicLinkValue", REG_LINK, target.c_str(),
           static_cast<DWORD>(target.size() * sizeof(wchar_t)));
  RegCloseKey(link);
}

// A settings key turned into a registry link to another program's key: the
// settings read as missing, and deleting them deletes the link alone.
TEST_F(WinSettings, ALinkInThePlaceOfASettingsKeyIsNeitherReadNorFollowed) {
  const std::wstring target = std::wstring(kTestKeys) + L"\\Link target " + testName_;
  const HKEY main = CreateKey(HKEY_LOCAL_MACHINE, target + L"\\Main", 0);
  ASSERT_NE(main, nullptr);
  SetText(main, L"Path", L"C:\\Program Files\\Neighbour\\");
  RegCloseKey(main);
  const std::wstring native = L"\\Registry\\Machine\\" + target;
  for (const std::wstring& linkAt : {kSettingsRoot + app_, kSettingsRoot + app_ + L"\\Main"}) {
    SCOPED_TRACE(Narrow(linkAt));
    ASSERT_NO_FATAL_FAILURE(MakeRegistryLink(linkAt, linkAt == kSettingsRoot + app_ ? native
                                                                                   : native + L"\\Main"));
    const std::u16string app = U(app_);
    EXPECT_EQ(Narrow(settings_.ReadSetting(app, u"Main", u"Path", u"default")), "default");
    EXPECT_TRUE(settings_.SettingsExist(app));
    EXPECT_TRUE(settings_.DeleteAllSettings(app));
    EXPECT_FALSE(settings_.SettingsExist(app));
    HKEY kept = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (target + L"\\Main").c_str(), 0, KEY_READ, &kept),
              ERROR_SUCCESS);
    wchar_t text[64] = {};
    DWORD size = sizeof text;
    EXPECT_EQ(RegQueryValueExW(kept, L"Path", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(Narrow(text), "C:\\Program Files\\Neighbour\\");
    RegCloseKey(kept);
  }
  DeleteTree(HKEY_LOCAL_MACHINE, target, 0);
}

}  // namespace
}  // namespace kestrelvin

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
