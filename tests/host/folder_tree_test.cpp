// Folder-tree removal against the in-memory platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "app/basGeneral.h"
#include "tests/fake/FakePlatform.h"
#include "tests/support/SmallStack.h"

namespace kestrelvin {
namespace {

using testing::FakePlatform;

std::vector<std::string> CallsStartingWith(const FakePlatform& platform,
                                           const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& call : platform.calls)
    if (call.compare(0, prefix.size(), prefix) == 0) out.push_back(call);
  return out;
}

bool Contains(const std::vector<std::string>& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// True when `run` appears in `calls` as consecutive calls.
bool ContainsRun(const std::vector<std::string>& calls,
                 const std::vector<std::string>& run) {
  return std::search(calls.begin(), calls.end(), run.begin(), run.end()) !=
         calls.end();
}

TEST(DeleteFolderTree, WorksDepthFirstAndRemovesTheFolderLast) {
  FakePlatform platform;
  platform.AddFile(u"C:\\T\\a.txt", attr::kReadOnly);
  platform.AddFolder(u"C:\\T\\sub", attr::kHidden | attr::kSystem);
  platform.AddFile(u"C:\\T\\sub\\b.dll", attr::kHidden | attr::kSystem);
  platform.AddFolder(u"C:\\T\\sub\\deep", attr::kReadOnly);
  platform.AddFile(u"C:\\T\\sub\\deep\\c", attr::kHidden);
  platform.AddFile(u"C:\\T\\z.txt");
  platform.AddFile(u"C:\\Other\\keep.txt");

  DeleteFolderTree(platform, u"C:\\T");

  const std::vector<std::string> expected = {
      "OpenFolderForRemoval C:\\T",
      "ListFolderEntries C:\\T",
      "RemoveFile C:\\T\\a.txt",
      "OpenFolderEntry C:\\T\\sub",
      "ListFolderEntries C:\\T\\sub",
      "RemoveFile C:\\T\\sub\\b.dll",
      "OpenFolderEntry C:\\T\\sub\\deep",
      "ListFolderEntries C:\\T\\sub\\deep",
      "RemoveFile C:\\T\\sub\\deep\\c",
      "RemoveFolder C:\\T\\sub\\deep",
      "CloseFolder C:\\T\\sub\\deep",
      "RemoveFolder C:\\T\\sub",
      "CloseFolder C:\\T\\sub",
      "RemoveFile C:\\T\\z.txt",
      "RemoveFolder C:\\T",
      "CloseFolder C:\\T",
  };
  EXPECT_EQ(platform.calls, expected) << platform.ToString();
  EXPECT_EQ(platform.Paths(),
            (std::set<std::u16string>{u"C:\\", u"C:\\OTHER", u"C:\\OTHER\\KEEP.TXT"}))
      << platform.ToString();
  EXPECT_EQ(platform.OpenFiles(), 0u);
}

TEST(DeleteFolderTree, SkipsEachFailureAndGoesOn) {
  struct Case {
    const char* what;
    std::set<std::string> failing;
    std::vector<std::u16string> locked;
    std::set<std::u16string> remaining;
    std::vector<std::string> run;  // calls that must follow one another
    std::vector<std::string> never;
  };
  // C:\T holds a.txt, ro.txt (read-only), sub\b.txt, sub\deep\c.txt, z.txt.
  const Case cases[] = {
      {"a folder that cannot be listed is only tried for removal",
       {"ListFolderEntries C:\\T\\sub"},
       {},
       {u"C:\\T", u"C:\\T\\SUB", u"C:\\T\\SUB\\B.TXT", u"C:\\T\\SUB\\DEEP",
        u"C:\\T\\SUB\\DEEP\\C.TXT"},
       {"ListFolderEntries C:\\T\\sub", "RemoveFolder C:\\T\\sub", "CloseFolder C:\\T\\sub",
        "RemoveFile C:\\T\\z.txt"},
       {"RemoveFile C:\\T\\sub\\b.txt"}},
      {"a file that cannot be removed stays with the folders above it",
       {},
       {u"C:\\T\\sub\\deep\\c.txt"},
       {u"C:\\T", u"C:\\T\\SUB", u"C:\\T\\SUB\\DEEP", u"C:\\T\\SUB\\DEEP\\C.TXT"},
       {"RemoveFile C:\\T\\sub\\deep\\c.txt", "RemoveFolder C:\\T\\sub\\deep",
        "CloseFolder C:\\T\\sub\\deep", "RemoveFolder C:\\T\\sub", "CloseFolder C:\\T\\sub",
        "RemoveFile C:\\T\\z.txt"},
       {}},
      {"a folder that cannot be opened is left and the rest goes on",
       {"OpenFolderEntry C:\\T\\sub"},
       {},
       {u"C:\\T", u"C:\\T\\SUB", u"C:\\T\\SUB\\B.TXT", u"C:\\T\\SUB\\DEEP",
        u"C:\\T\\SUB\\DEEP\\C.TXT"},
       {"OpenFolderEntry C:\\T\\sub", "RemoveFile C:\\T\\z.txt"},
       {"ListFolderEntries C:\\T\\sub", "RemoveFolder C:\\T\\sub"}},
      {"a folder that cannot be removed ends its branch silently",
       {"RemoveFolder C:\\T\\sub"},
       {},
       {u"C:\\T", u"C:\\T\\SUB"},
       {"RemoveFolder C:\\T\\sub", "CloseFolder C:\\T\\sub", "RemoveFile C:\\T\\z.txt"},
       {}},
      {"a folder held by another program is emptied but stays",
       {"DeleteAccess C:\\T\\sub"},
       {},
       {u"C:\\T", u"C:\\T\\SUB"},
       {"ListFolderEntries C:\\T\\sub", "RemoveFile C:\\T\\sub\\b.txt"},
       {"RemoveFolder C:\\T\\sub"}},
      {"a top held by another program is emptied but stays",
       {"DeleteAccess C:\\T"},
       {},
       {u"C:\\T"},
       {"RemoveFile C:\\T\\z.txt", "CloseFolder C:\\T"},
       {"RemoveFolder C:\\T"}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    platform.AddFile(u"C:\\T\\a.txt");
    platform.AddFile(u"C:\\T\\ro.txt", attr::kReadOnly);
    platform.AddFile(u"C:\\T\\sub\\b.txt");
    platform.AddFile(u"C:\\T\\sub\\deep\\c.txt");
    platform.AddFile(u"C:\\T\\z.txt");
    platform.failing = c.failing;
    for (const std::u16string& path : c.locked) platform.LockFile(path);

    DeleteFolderTree(platform, u"C:\\T");

    std::set<std::u16string> remaining = c.remaining;
    remaining.insert(u"C:\\");
    EXPECT_EQ(platform.Paths(), remaining) << platform.ToString();
    EXPECT_TRUE(ContainsRun(platform.calls, c.run)) << platform.ToString();
    for (const std::string& call : c.never)
      EXPECT_FALSE(Contains(platform.calls, call)) << call;
    // Whatever failed, every removal is tried at most once, every handle is
    // let go, and the top is the last thing touched.
    EXPECT_EQ(platform.calls.back(), "CloseFolder C:\\T");
    EXPECT_EQ(platform.OpenFiles(), 0u);
    const std::vector<std::string> removals = CallsStartingWith(platform, "Remove");
    EXPECT_EQ(std::set<std::string>(removals.begin(), removals.end()).size(),
              removals.size())
        << platform.ToString();
  }
}

// Relative to its folder, each entry is reached by its name exactly as
// listed: no trailing dot or space is dropped and no device name taken for
// a device, so each goes as itself and never as a namesake.
TEST(DeleteFolderTree, RemovesNamesThatAFullPathWouldChange) {
  const std::u16string names[] = {u"a.", u"a", u"b ", u"b", u"...", u"nul", u"CON.txt",
                                  u"dir.", u"dir. \\inner", u"com1\\x."};
  for (bool keepNamesakes : {false, true}) {
    SCOPED_TRACE(keepNamesakes ? "the plain namesakes held open" : "everything removable");
    FakePlatform platform;
    for (const std::u16string& name : names) platform.AddFile(u"C:\\T\\" + name);
    if (keepNamesakes) {
      platform.LockFile(u"C:\\T\\a");
      platform.LockFile(u"C:\\T\\b");
    }

    DeleteFolderTree(platform, u"C:\\T");

    const std::set<std::u16string> expected =
        keepNamesakes ? std::set<std::u16string>{u"C:\\", u"C:\\T", u"C:\\T\\A", u"C:\\T\\B"}
                      : std::set<std::u16string>{u"C:\\"};
    EXPECT_EQ(platform.Paths(), expected) << platform.ToString();
  }
}

TEST(DeleteFolderTree, RemovesLinksWithoutFollowingThem) {
  struct Case {
    const char* what;
    std::u16string top;
    std::u16string link;
    bool toFolder;
    std::vector<std::string> expected;  // every call naming the link
  };
  const Case cases[] = {
      {"a file link inside", u"C:\\T", u"C:\\T\\file.lnk", false,
       {"RemoveFile C:\\T\\file.lnk"}},
      {"a folder link inside", u"C:\\T", u"C:\\T\\dir.lnk", true,
       {"RemoveFile C:\\T\\dir.lnk"}},
      {"the top folder itself a link", u"C:\\Top", u"C:\\Top", true,
       {"OpenFolderForRemoval C:\\Top", "RemoveFolder C:\\Top", "CloseFolder C:\\Top"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    platform.AddFile(u"C:\\Outside\\keep.txt", attr::kReadOnly);
    platform.AddFile(u"C:\\Outside\\inner\\deep.txt");
    if (c.top != c.link) platform.AddFile(c.top + u"\\own.txt");
    platform.AddLink(c.link,
                     c.toFolder ? u"C:\\Outside" : u"C:\\Outside\\keep.txt",
                     c.toFolder);

    DeleteFolderTree(platform, c.top);

    EXPECT_EQ(platform.Paths(),
              (std::set<std::u16string>{u"C:\\", u"C:\\OUTSIDE",
                                        u"C:\\OUTSIDE\\KEEP.TXT",
                                        u"C:\\OUTSIDE\\INNER",
                                        u"C:\\OUTSIDE\\INNER\\DEEP.TXT"}))
        << platform.ToString();
    EXPECT_EQ(platform.AttributesOf(u"C:\\Outside\\keep.txt"), attr::kReadOnly);
    const std::string link = testing::Narrow(c.link);
    std::vector<std::string> naming;
    for (const std::string& call : platform.calls)
      if (call.find(link) != std::string::npos) naming.push_back(call);
    EXPECT_EQ(naming, c.expected) << platform.ToString();
  }
}

// Another program swaps a listed folder for a link to C:\Outside before it
// is opened.
TEST(DeleteFolderTree, AFolderSwappedForALinkAfterTheListingIsRemovedAsALink) {
  FakePlatform platform;
  platform.AddFile(u"C:\\Outside\\keep.txt");
  platform.AddFolder(u"C:\\T\\sub");
  platform.AddFile(u"C:\\T\\z.txt");
  platform.beforeCall = [&](const std::string& call) {
    if (call == "OpenFolderEntry C:\\T\\sub") platform.AddLink(u"C:\\T\\sub", u"C:\\Outside", true);
  };

  DeleteFolderTree(platform, u"C:\\T");

  EXPECT_EQ(platform.Paths(),
            (std::set<std::u16string>{u"C:\\", u"C:\\OUTSIDE", u"C:\\OUTSIDE\\KEEP.TXT"}))
      << platform.ToString();
  EXPECT_FALSE(Contains(platform.calls, "ListFolderEntries C:\\T\\sub")) << platform.ToString();
}

// Another program renames the folder above the one being removed out of the
// way and puts a link to a copy of the tree in its place, at each moment of
// the removal. Everything is reached through the open top, so the removal
// goes on in the renamed tree and the copy behind the link is untouched.
TEST(DeleteFolderTree, AFolderAboveSwappedForALinkMidRunLeadsNowhere) {
  const std::string moments[] = {
      "ListFolderEntries C:\\A\\T",          "RemoveFile C:\\A\\T\\z.txt",
      "OpenFolderEntry C:\\A\\T\\sub",     "ListFolderEntries C:\\A\\T\\sub",
      "RemoveFile C:\\A\\T\\sub\\a.txt", "RemoveFolder C:\\A\\T\\sub",
      "RemoveFolder C:\\A\\T"};
  for (const std::string& moment : moments) {
    FakePlatform platform;
    for (const std::u16string root : {u"C:\\A", u"C:\\Copy"}) {
      platform.AddFile(root + u"\\T\\z.txt");
      platform.AddFile(root + u"\\T\\sub\\a.txt", attr::kReadOnly);
      platform.AddFile(root + u"\\T\\sub\\b.txt");
    }
    const std::set<std::u16string> copy = {u"C:\\COPY", u"C:\\COPY\\T", u"C:\\COPY\\T\\Z.TXT",
                                           u"C:\\COPY\\T\\SUB", u"C:\\COPY\\T\\SUB\\A.TXT",
                                           u"C:\\COPY\\T\\SUB\\B.TXT"};
    bool swapped = false;
    platform.beforeCall = [&](const std::string& call) {
      if (call != moment || swapped) return;
      swapped = platform.Rename(u"C:\\A", u"C:\\Moved");
      platform.AddLink(u"C:\\A", u"C:\\Copy", true);
    };

    DeleteFolderTree(platform, u"C:\\A\\T");

    EXPECT_TRUE(swapped) << moment;
    std::set<std::u16string> expected = copy;
    expected.insert({u"C:\\", u"C:\\A", u"C:\\MOVED"});
    EXPECT_EQ(platform.Paths(), expected) << moment << "\n" << platform.ToString();
    const std::u16string kept = u"C:\\Copy\\T\\sub\\a.txt";
    EXPECT_TRUE(platform.Exists(kept) && platform.AttributesOf(kept) == attr::kReadOnly) << moment;
    EXPECT_EQ(platform.OpenFiles(), 0u);
  }
}

TEST(DeleteFolderTree, RemovesAFolderOfMoreEntriesThanAShortCounts) {
  constexpr int kFiles = 33000;
  FakePlatform platform;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = std::to_string(i);
    platform.AddFile(u"C:\\Big\\f" + std::u16string(name.begin(), name.end()));
  }

  DeleteFolderTree(platform, u"C:\\Big");

  EXPECT_EQ(platform.Paths(), std::set<std::u16string>{u"C:\\"});
  EXPECT_EQ(CallsStartingWith(platform, "RemoveFile ").size(),
            static_cast<std::size_t>(kFiles));
}

// A chain of folders `depth` levels below its top, each holding the next,
// named "d", and nothing else; every call is answered in constant time (the
// handle of a folder is its level plus one), where the fake's cost grows
// with the cube of the depth.
class ChainPlatform : public FakePlatform {
 public:
  explicit ChainPlatform(std::size_t depth) : depth_(depth) {}

  std::size_t removed = 0;
  std::size_t open = 0;
  bool deepestFirst = true;

  OpenedFolder OpenFolderForRemoval(const std::u16string&) override { return Open(0); }
  OpenedFolder OpenFolderEntry(FileHandle parent, const std::u16string& name) override {
    if (name != u"d" || parent > depth_) return {};
    return Open(parent);
  }
  FolderListing ListFolderEntries(FileHandle folder, std::uint32_t) override {
    std::vector<FolderEntry> entries = {{u".", attr::kDirectory}, {u"..", attr::kDirectory}};
    if (folder - 1 < depth_) entries.push_back({u"d", attr::kDirectory});
    return entries;
  }
  bool RemoveFile(FileHandle, const std::u16string&) override { return false; }
  bool RemoveFolder(FileHandle folder) override {
    deepestFirst = deepestFirst && folder - 1 == depth_ - removed;
    ++removed;
    return true;
  }
  void CloseFolder(FileHandle) override { --open; }

 private:
  OpenedFolder Open(std::size_t level) {
    ++open;
    return {level + 1, attr::kDirectory, true};
  }

  std::size_t depth_;
};

// Removes a chain of `depth` levels on a thread with a stack of `bytes`; the
// process's exit code: 0 when every folder went, deepest first, and every
// handle was let go.
[[noreturn]] void RemoveChainOnStackOf(std::size_t depth, std::size_t bytes) {
  ChainPlatform chain(depth);
  const bool ran =
      testing::RunOnStackOf(bytes, [&] { DeleteFolderTree(chain, u"C:\\Chain"); });
  std::exit(ran && chain.removed == depth + 1 && chain.deepestFirst && chain.open == 0 ? 0 : 1);
}

// Deeper than any stack of a thread could hold if each level cost a frame:
// run on a 64 KiB stack in a process of its own, so that a removal that
// recursed would end that process, and fail this test by name.
TEST(DeleteFolderTreeDeathTest, RemovesAChainDeeperThanAStackCouldHold) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RemoveChainOnStackOf(100000, 64 * 1024), ::testing::ExitedWithCode(0), "");
}

TEST(DeleteFolderTree, DoesNothingToAMissingFolder) {
  FakePlatform platform;
  platform.AddFile(u"C:\\Other\\keep.txt");
  DeleteFolderTree(platform, u"C:\\Missing");
  EXPECT_EQ(platform.Paths(), (std::set<std::u16string>{
                                  u"C:\\", u"C:\\OTHER", u"C:\\OTHER\\KEEP.TXT"}));
  EXPECT_TRUE(CallsStartingWith(platform, "RemoveFile").empty());
  EXPECT_TRUE(CallsStartingWith(platform, "WriteAttributes").empty());
}

}  // namespace
}  // namespace kestrelvin
