// Reading registry values and deleting keys against the in-memory platform.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/basRegistry.h"
#include "tests/support/DescribeValue.h"
#include "tests/fake/FakePlatform.h"

namespace kestrelvin {
namespace {

using testing::Describe;

using testing::FakePlatform;
using testing::FromCodePage;
using testing::Narrow;

const std::string kKey = "HKLM\\SOFTWARE\\Sample";
// Names the same key as kKey. The fake's setup calls take the root as a prefix of a narrow name,
// while the calls under test take a root handle and a wide path below it, so the two constants
// must change together.
const std::u16string kKeyPath = u"SOFTWARE\\Sample";
// Put into the output value before a call. A case that expects it back proves the call wrote
// nothing, which is a different outcome from std::monostate, where the call emptied the value.
const std::u16string kUntouched = u"untouched";

// Takes ints so that bytes above 0x7F, such as 0xA9, can be listed in braces without a narrowing
// error. Zeros are kept wherever they stand, where a plain string literal converted to std::string
// would end at the first one.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// Pins what the output holds after each outcome as well as the status. A failed read of the data
// empties the value for text but leaves it alone for a number; an unhandled type or a failed size
// query leaves it alone too.
TEST(QueryRegistryValue, ReadsTextAndNumbersOnly) {
  struct Case {
    const char* what;
    std::uint32_t type;
    std::string bytes;
    std::string failing;  // a platform operation made to fail
    std::int32_t status;
    RegistryValue value;
  };
  // The NUL is appended as a character because converting the literal drops its own terminator.
  // The expected text is therefore 17 units long: 16 of path and the NUL that the query keeps.
  const std::u16string menu = std::u16string(u"C:\\Menu\\Programs") + u'\0';
  // Numbers are stored low byte first: F9 FF FF FF is 0xFFFFFFF9, which is -7 as a signed 32-bit
  // integer. The oversized number has eight bytes for a four-byte integer, so the call must report
  // 234 without writing any of them.
  const Case cases[] = {
      {"text keeps its NUL", kRegSz, std::string("C:\\Menu\\Programs") + '\0', "",
       0, menu},
      {"empty text is its NUL", kRegSz, std::string(1, '\0'), "", 0,
       std::u16string(1, u'\0')},
      {"ANSI text widens", kRegSz, Bytes({'Q', 0xA9, 0}), "", 0,
       std::u16string(u"Q\u00A9") + u'\0'},
      {"a number", kRegDword, Bytes({5, 0, 0, 0}), "", 0, std::int32_t{5}},
      {"a negative number", kRegDword, Bytes({0xF9, 0xFF, 0xFF, 0xFF}), "", 0,
       std::int32_t{-7}},
      {"expandable text", 2, Bytes({'%', 'x', '%', 0}), "", kUnhandledType,
       kUntouched},
      {"binary", 3, Bytes({1, 2, 3}), "", kUnhandledType, kUntouched},
      {"multiple texts", 7, Bytes({'a', 0, 'b', 0, 0}), "", kUnhandledType,
       kUntouched},
      {"an oversized number is not read past the integer", kRegDword,
       Bytes({1, 0, 0, 0, 2, 0, 0, 0}), "", 234, kUntouched},
      {"the size cannot be read", kRegSz, Bytes({'a', 0}),
       "RegQueryValueExW size", 5, kUntouched},
      {"text that cannot be read empties the value", kRegSz, Bytes({'a', 0}),
       "RegQueryValueExW data", 5, std::monostate{}},
      {"a number that cannot be read leaves the value", kRegDword,
       Bytes({5, 0, 0, 0}), "RegQueryValueExW data", 5, kUntouched},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new platform for each case, so that neither an injected failure nor a stored value carries
    // over to the next one.
    FakePlatform platform;
    platform.SetValue(kKey, "Entry", c.type, c.bytes);
    RegKey handle = 0;
    ASSERT_EQ(platform.RegOpenKeyExW(kHkeyLocalMachine, kKeyPath, 0, 0x3F, handle), 0);
    // Armed only after the key is open, so the failure can reach nothing but the query under test.
    if (!c.failing.empty()) platform.failing.insert(c.failing);

    RegistryValue value = kUntouched;
    EXPECT_EQ(QueryRegistryValue(platform, handle, u"Entry", value), c.status);
    EXPECT_EQ(Describe(value), Describe(c.value));
  }
}

TEST(QueryRegistryValue, MissingValueGivesItsStatus) {
  FakePlatform platform;
  // The key exists but holds no values, so the open succeeds and the status 2 below can come only
  // from looking up the value.
  platform.AddKey(kKey);
  RegKey handle = 0;
  ASSERT_EQ(platform.RegOpenKeyExW(kHkeyLocalMachine, kKeyPath, 0, 0x3F, handle), 0);
  RegistryValue value = kUntouched;
  EXPECT_EQ(QueryRegistryValue(platform, handle, u"Absent", value), 2);
  EXPECT_EQ(Describe(value), Describe(kUntouched));
}

// Keys and values are reached by their own names on a system whose code
// page lacks their letters (932 has no ©) as on one that has them.
TEST(ReadRegistryValue, ReadsAndAlwaysClosesTheKey) {
  struct Case {
    const char* what;
    std::u16string keyPath;
    std::u16string valueName;
    // The caller gets a value and no status, so an unhandled type, a missing value and a missing
    // key all look the same to it: std::monostate.
    RegistryValue expected;
  };
  // Code page 1252 has the © and 932 does not, so a name converted to ANSI on the way would still
  // work in the first round and miss the key in the second.
  const std::u16string wideKey = u"SOFTWARE\\Sample\u00A9 6.5";
  // The Ł is in neither code page, so it comes back intact only if the text is never converted to
  // ANSI.
  const std::u16string polish = u"C:\\\u0141ukasz";
  const Case cases[] = {
      {"a text", kKeyPath, u"Text", std::u16string(u"abc") + u'\0'},
      {"a text outside the code page", kKeyPath, u"Wide", polish + u'\0'},
      {"a value named outside the code page", kKeyPath, u"Text\u00A9", std::int32_t{3}},
      {"a number", kKeyPath, u"Number", std::int32_t{-1}},
      {"a key named outside the code page", wideKey, u"Text", std::u16string(u"x") + u'\0'},
      {"an unhandled type", kKeyPath, u"Binary", std::monostate{}},
      {"a missing value", kKeyPath, u"Absent", std::monostate{}},
      {"a missing key", u"SOFTWARE\\Absent", u"Text", std::monostate{}},
  };
  for (const std::uint32_t codePage : {1252u, 932u})
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", code page " + std::to_string(codePage));
    FakePlatform platform;
    platform.codePage = codePage;
    platform.SetString(kKey, "Text", "abc");
    platform.SetWideText(kKey, "Wide", polish);
    // Stands beside "Text" with content of another type: a lookup that lost the last letter of the
    // name would return "abc" instead of 3.
    platform.SetDword(kKey, "Text\u00A9", 3);
    platform.SetDword(kKey, "Number", -1);
    platform.SetValue(kKey, "Binary", 3, Bytes({1, 2}));
    platform.SetString("HKLM\\SOFTWARE\\Sample\u00A9 6.5", "Text", "x");
    // What an ANSI call asking for the key by its name in code page 932
    // would reach instead.
    platform.SetString("HKLM\\SOFTWARE\\Sample? 6.5", "Text", "another key's");

    EXPECT_EQ(Describe(ReadRegistryValue(platform, kHkeyLocalMachine, c.keyPath,
                                         c.valueName)),
              Describe(c.expected))
        << platform.ToString();
    // ReadRegistryValue opens the key itself, so it must also close it on each path, including
    // those where the value is missing or its type is not handled.
    EXPECT_EQ(platform.OpenHandles(), 0u) << platform.ToString();
  }
}

// A folder's text comes through the wide entry point, letter for letter,
// from a key opened by its own name; anything but text gives "".
TEST(ReadRegistryText, ReadsTextExactlyAndAlwaysClosesTheKey) {
  const std::u16string polish = u"C:\\Users\\\u0141ukasz\\Programs";
  const struct {
    const char* what;
    std::u16string keyPath, valueName;
    // Passed on as the last argument: whether the caller accepts expandable text. The same
    // "Expand" value gives its expanded text with true and "" with false.
    bool expandable;
    std::string failing;
    std::u16string expected;
  } cases[] = {
      {"a letter outside the code page", kKeyPath, u"Wide", false, "", polish},
      {"an ANSI text", kKeyPath, u"Ansi", false, "", u"C:\\x\u00A9"},
      {"cut at its first NUL", kKeyPath, u"Padded", false, "", u"C:\\P"},
      {"without its NUL", kKeyPath, u"Unended", false, "", u"C:\\U"},
      {"an odd last byte", kKeyPath, u"Odd", false, "", u"C:\\O"},
      {"expanded", kKeyPath, u"Expand", true, "", u"C:\\Program Files\\Q %Unset%"},
      {"not expandable here", kKeyPath, u"Expand", false, "", u""},
      {"a number", kKeyPath, u"Number", true, "", u""},
      {"a list of texts", kKeyPath, u"Multi", true, "", u""},
      {"a missing value", kKeyPath, u"Absent", true, "", u""},
      {"a key named outside the code page", u"SOFTWARE\\Sample\u00A9 6.5", u"Wide", false, "", polish},
      {"a missing key", u"SOFTWARE\\Absent", u"Wide", false, "", u""},
      {"the size cannot be read", kKeyPath, u"Wide", false, "RegQueryValueExW size", u""},
      {"the text cannot be read", kKeyPath, u"Wide", false, "RegQueryValueExW data", u""},
  };
  for (const std::uint32_t codePage : {1252u, 932u})
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", code page " + std::to_string(codePage));
    FakePlatform platform;
    platform.codePage = codePage;
    // Expanded from the machine's record.
    platform.systemVariables[u"PROGRAMFILES"] = u"C:\\Program Files";
    platform.SetWideText(kKey, "Wide", polish);
    platform.SetWideText("HKLM\\SOFTWARE\\Sample\u00A9 6.5", "Wide", polish);
    platform.SetWideText("HKLM\\SOFTWARE\\Sample? 6.5", "Wide", u"another key's");
    // One byte, two readings: 0xA9 is © in code page 1252 and the half-width U+FF69 in 932. That
    // is why the expected text for this value is worked out per code page below.
    platform.SetString(kKey, "Ansi", "C:\\x\xA9");
    // UTF-16 bytes, low byte first: "C:\P", a NUL, then "." and another NUL. What follows the
    // first NUL must not reach the result.
    platform.SetValue(kKey, "Padded", kRegSz, Bytes({'C', 0, ':', 0, '\\', 0, 'P', 0, 0, 0, '.', 0, 0, 0}));
    // Four letters in eight bytes with no terminator, so the end of the text can come only from
    // the stored size.
    platform.SetValue(kKey, "Unended", kRegSz, Bytes({'C', 0, ':', 0, '\\', 0, 'U', 0}));
    // Nine bytes: four whole letters and half of a fifth. The odd "x" is dropped, which leaves
    // "C:\O".
    platform.SetValue(kKey, "Odd", kRegSz, Bytes({'C', 0, ':', 0, '\\', 0, 'O', 0, 'x'}));
    // These three were stored as raw bytes that are already UTF-16, so the fake has to be told not
    // to take them for ANSI text.
    for (const char* name : {"Padded", "Unended", "Odd"}) platform.MarkWide(kKey, name);
    // The variable is recorded as PROGRAMFILES, so the match ignores letter case. %Unset% has no
    // record and stays in the text as written.
    platform.SetWideText(kKey, "Expand", u"%ProgramFiles%\\Q %Unset%", kRegExpandSz);
    platform.SetDword(kKey, "Number", 7);
    // The content would read as ordinary text, so the "" expected for it shows that the type alone
    // refuses it.
    platform.SetWideText(kKey, "Multi", u"a", 7);
    if (!c.failing.empty()) platform.failing.insert(c.failing);

    // An ANSI program's text is read in the code page it was written in.
    const std::u16string expected =
        c.valueName == u"Ansi" ? FromCodePage(codePage, "C:\\x\xA9") : c.expected;
    EXPECT_EQ(Narrow(ReadRegistryText(platform, kHkeyLocalMachine, c.keyPath, c.valueName,
                                      c.expandable)),
              Narrow(expected))
        << platform.ToString();
    EXPECT_EQ(platform.OpenHandles(), 0u) << platform.ToString();
  }
}

TEST(DeleteRegistryKey, DeletesTheKeyAndIsSilentWhenItIsMissing) {
  for (const std::uint32_t codePage : {1252u, 932u}) {
  SCOPED_TRACE(codePage);
  FakePlatform platform;
  platform.codePage = codePage;
  platform.SetString("HKLM\\SOFTWARE\\Sample\u00A9 6.5", "Text", "x");
  platform.AddKey("HKLM\\SOFTWARE\\Keep");
  // The name that © turns into when it is forced into code page 932. It must survive the deletion
  // of the real key.
  platform.AddKey("HKLM\\SOFTWARE\\Sample? 6.5");

  // Checked before the deletion, since finding the key absent afterwards would prove nothing if it
  // had never been found.
  ASSERT_EQ(FindRegistryKey(platform, kHkeyLocalMachine, u"SOFTWARE\\Sample\u00A9 6.5"),
            Presence::kThere);
  DeleteRegistryKey(platform, kHkeyLocalMachine, u"SOFTWARE\\Sample\u00A9 6.5");
  EXPECT_EQ(FindRegistryKey(platform, kHkeyLocalMachine, u"SOFTWARE\\Sample\u00A9 6.5"),
            Presence::kAbsent);
  // The second deletion meets a key that is already gone; it must pass quietly and take nothing
  // else with it.
  DeleteRegistryKey(platform, kHkeyLocalMachine, u"SOFTWARE\\Sample\u00A9 6.5");

  // The fake lists key names in upper case and includes the parent that the setup created
  // implicitly. Comparing the whole set catches a key deleted by mistake as well as one left
  // behind.
  EXPECT_EQ(platform.Keys(), (std::set<std::string>{"HKLM\\SOFTWARE", "HKLM\\SOFTWARE\\KEEP",
                                                   "HKLM\\SOFTWARE\\SAMPLE? 6.5"}));
  EXPECT_EQ(platform.OpenHandles(), 0u);
  }
}

// The product's key under its own name and, where the code page reads the
// bytes its ANSI setup wrote (code page 1252's) as other letters, under the
// name those bytes got there; nothing else.
TEST(ProductUninstallKeyPaths, TheOwnNameAndTheOneAnAnsiSetupWrote) {
  const std::u16string parent = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  const struct {
    std::uint32_t codePage;
    // Compared in order, own name first. In 1252 the setup's byte 0xA9 reads back as ©, so both
    // names are the same and the path is listed once; in 932 it reads as U+FF69, which gives a
    // second path.
    std::vector<std::u16string> expected;
  } cases[] = {
      {1252, {parent + u"QuintelMarrow\u00A9 6.5 ActiveX control"}},
      {932, {parent + u"QuintelMarrow\u00A9 6.5 ActiveX control",
             parent + u"QuintelMarrow\uFF69 6.5 ActiveX control"}},
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    platform.codePage = c.codePage;
    std::vector<std::string> shown, expected;
    for (const std::u16string& path : ProductUninstallKeyPaths(platform)) shown.push_back(Narrow(path));
    for (const std::u16string& path : c.expected) expected.push_back(Narrow(path));
    EXPECT_EQ(shown, expected) << c.codePage;
  }
}

// A key that cannot be opened is gone only when it is not found, or when
// it was deleted while another program still holds it open: refused access
// says nothing of whether it is there.
TEST(FindRegistryKey, OnlyANotFoundKeyIsAbsent) {
  const struct {
    const char* what;
    bool present;
    // An empty string means no failure. It must not be null, because the loop reads its first
    // character to decide.
    const char* failing;
    Presence expected;
    bool deletedWhileHeldElsewhere = false;
  } cases[] = {
      {"there", true, "", Presence::kThere},
      {"not there", false, "", Presence::kAbsent},
      {"access denied", true, "RegOpenKeyExW denied", Presence::kUnknown},
      {"access denied, not there either", false, "RegOpenKeyExW denied", Presence::kUnknown},
      {"deleted while another program holds it open", true, "", Presence::kAbsent, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    if (c.present) platform.AddKey("HKLM\\SOFTWARE\\Sample");
    if (c.deletedWhileHeldElsewhere) {
      // Marked as held before the deletion, so that the key is deleted while the other program
      // still has it open.
      platform.keysHeldElsewhere.insert("HKLM\\SOFTWARE\\Sample");
      DeleteRegistryKey(platform, kHkeyLocalMachine, u"SOFTWARE\\Sample");
    }
    if (*c.failing) platform.failing.insert(c.failing);
    EXPECT_EQ(FindRegistryKey(platform, kHkeyLocalMachine, u"SOFTWARE\\Sample"), c.expected);
    EXPECT_EQ(platform.OpenHandles(), 0u);
  }
}

// Text passes through with its NUL still attached, so callers that need a bare string must cut it
// themselves. INT32_MIN is included because its magnitude, 2147483648, does not fit in an int32_t:
// a conversion that negated first would overflow.
TEST(RegistryValueToText, WritesEachKindOfValue) {
  const struct {
    RegistryValue value;
    std::u16string text;
  } cases[] = {
      {std::monostate{}, u""},
      {std::u16string(u"C:\\x") + u'\0', std::u16string(u"C:\\x") + u'\0'},
      {std::int32_t{0}, u"0"},
      {std::int32_t{-42}, u"-42"},
      {std::int32_t{INT32_MIN}, u"-2147483648"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Narrow(RegistryValueToText(c.value)), Narrow(c.text)) << Describe(c.value);
}

}  // namespace
}  // namespace kestrelvin
