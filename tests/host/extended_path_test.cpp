// Paths as handed to the wide file calls.
#include <gtest/gtest.h>

#include "platform/ExtendedPath.h"
#include "tests/fake/FakePlatform.h"

namespace kestrelvin {
namespace {

using testing::Narrow;

// `start` followed by folder names of 40 characters, separated by
// `separator`, cut to exactly `length` characters.
std::u16string Padded(const std::u16string& start, std::size_t length,
                      char16_t separator = u'\\') {
  // Each turn adds 41 characters, so from the 3 of "C:\" a length of 259 is passed at 290, after
  // seven turns, and the surplus is cut off. A `start` longer than `length` skips the loop and is
  // cut itself.
  std::u16string path = start;
  while (path.size() < length) {
    path += std::u16string(40, u'd');
    path += separator;
  }
  path.resize(length);
  // The cut can fall right after a separator; swapping that one character keeps the length exact
  // without leaving a trailing separator. `length` must be at least 1, as back() needs a
  // character.
  if (path.back() == separator) path.back() = u'e';
  return path;
}

// Works on its own copy, so the slashed string can still serve as a case's input.
std::u16string Backslashed(std::u16string path) {
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';
  return path;
}

// Win32's MAX_PATH of 260 counts the terminating nul, so 259 characters is the longest path that
// still fits; the pairs of 259 and 260 pin that edge.
TEST(ToWin32Path, ExtendsLongDriveAndUncPathsOnly) {
  const std::u16string drive259 = Padded(u"C:\\", 259);
  const std::u16string drive260 = Padded(u"C:\\", 260);
  const std::u16string drive400 = Padded(u"D:\\", 400);
  // Windows does not turn forward slashes into backslashes behind "\\?\", so the long slashed
  // paths are expected back with backslashes.
  const std::u16string slashed300 = Padded(u"C:/", 300, u'/');
  const std::u16string unc259 = Padded(u"\\\\server\\share\\", 259);
  const std::u16string unc260 = Padded(u"\\\\server\\share\\", 260);
  const std::u16string uncSlashed300 = Padded(u"//server/share/", 300, u'/');
  const std::u16string extended300 = Padded(u"\\\\?\\C:\\", 300);
  const std::u16string extendedUnc300 = Padded(u"\\\\?\\UNC\\server\\share\\", 300);
  const std::u16string device300 = Padded(u"\\\\.\\C:\\", 300);
  // The prefix takes only full paths. This one and the next two depend on the current folder or
  // drive, so they stay unchanged however long they are.
  const std::u16string relative300 = Padded(u"folder\\", 300);
  const std::u16string driveRelative300 = Padded(u"C:folder\\", 300);
  const std::u16string rooted300 = Padded(u"\\folder\\", 300);

  struct Case {
    const char* what;
    std::u16string in;
    std::u16string out;
  };
  // A drive path gains 4 characters, 260 becoming 264. A UNC path first loses its two leading
  // separators, hence substr(2), and then gains the 8 of "\\?\UNC\", 260 becoming 266.
  const Case cases[] = {
      {"empty", u"", u""},
      {"short drive path", u"C:\\Program Files\\x", u"C:\\Program Files\\x"},
      {"short path keeps its forward slashes", u"C:/a/b", u"C:/a/b"},
      {"drive path of 259", drive259, drive259},
      {"drive path of 260", drive260, u"\\\\?\\" + drive260},
      {"long drive path", drive400, u"\\\\?\\" + drive400},
      {"long drive path with forward slashes", slashed300,
       u"\\\\?\\" + Backslashed(slashed300)},
      {"UNC path of 259", unc259, unc259},
      {"UNC path of 260", unc260, u"\\\\?\\UNC\\" + unc260.substr(2)},
      {"long UNC path with forward slashes", uncSlashed300,
       u"\\\\?\\UNC\\" + Backslashed(uncSlashed300.substr(2))},
      {"already extended", extended300, extended300},
      {"already extended UNC", extendedUnc300, extendedUnc300},
      {"long device path", device300, device300},
      {"long relative path", relative300, relative300},
      {"long drive-relative path", driveRelative300, driveRelative300},
      {"long path from the current drive's root", rooted300, rooted300},
  };
  for (const Case& c : cases) {
    const std::optional<std::u16string> got = ToWin32Path(c.in);
    // Must be an ASSERT: the next line dereferences the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(got.has_value()) << c.what;
    EXPECT_EQ(Narrow(*got), Narrow(c.out)) << c.what;
  }
}

// A Win32 call reads a path only up to its first nul, so "C:\a", nul, "b" would reach the file
// "C:\a" instead.
TEST(ToWin32Path, RefusesPathsHoldingNul) {
  // The nul is appended as a character because a string built from a plain literal ends at the
  // first nul.
  const std::u16string nulInside = std::u16string(u"C:\\a") + u'\0' + u"b";
  const std::u16string nulAtEnd = std::u16string(u"C:\\a") + u'\0';
  // At 302 characters this is over the limit for extending, so the refusal has to hold for long
  // paths too.
  const std::u16string longWithNul =
      Padded(u"C:\\", 300) + u'\0' + std::u16string(u"x");
  for (const std::u16string& path : {nulInside, nulAtEnd, longWithNul})
    EXPECT_FALSE(ToWin32Path(path).has_value()) << Narrow(path);
}

}  // namespace
}  // namespace kestrelvin
