// How the messages show a text from outside the program: marks for what
// would break a line, turn the text around or hide, and one way to read
// each mark back.
#include <gtest/gtest.h>

#include "app/ShownValue.h"

namespace kestrelvin {
namespace {

TEST(ShownValue, MarksWhatWouldWriteTheLayoutAndNothingElse) {
  const char16_t high = 0xD83D, low = 0xDE00;  // the halves of U+1F600
  const struct {
    const char* what;
    std::u16string value, shown;
  } cases[] = {
      {"a plain path", u"C:\\Program Files\\QuintelMarrow\\", u"C:\\Program Files\\QuintelMarrow\\"},
      // A backslash notation could not tell this from a line break.
      {"a backslash before a letter", u"C:\\new\\text", u"C:\\new\\text"},
      {"letters of other scripts", u"C:\\Jos\u00E9\\\u03A9\u05D0\u00A9", u"C:\\Jos\u00E9\\\u03A9\u05D0\u00A9"},
      {"NUL", std::u16string(u"a\0b", 3), u"a[U+0000]b"},
      {"CR LF", u"a\r\nb", u"a[U+000D][U+000A]b"},
      {"tab and escape", u"\t\x1B", u"[U+0009][U+001B]"},
      {"DEL and C1", u"\x7F\u0080\u0085\u009F", u"[U+007F][U+0080][U+0085][U+009F]"},
      {"line and paragraph separators", u"\u2028\u2029", u"[U+2028][U+2029]"},
      {"bidirectional controls", u"\u200E\u200F\u061C\u202A\u202E\u2066\u2069",
       u"[U+200E][U+200F][U+061C][U+202A][U+202E][U+2066][U+2069]"},
      {"a right-to-left override before an ending", u"Notes\u202Etxt.exe", u"Notes[U+202E]txt.exe"},
      {"zero-width and invisible", u"\u200B\u200C\u200D\u2060\uFEFF\u00AD\uFE0F",
       u"[U+200B][U+200C][U+200D][U+2060][U+FEFF][U+00AD][U+FE0F]"},
      {"a pair of surrogates", std::u16string{u'a', high, low}, std::u16string{u'a', high, low}},
      {"a tag character, beyond U+FFFF", u"a\U000E0041", u"a[U+E0041]"},
      {"a lone high surrogate", std::u16string{high, u'a'}, u"[U+D83D]a"},
      {"a lone low surrogate at the end", std::u16string{u'a', low}, u"a[U+DE00]"},
      {"halves in the wrong order", std::u16string{low, high}, u"[U+DE00][U+D83D]"},
      // What reads like a mark is one only when the program wrote it.
      {"a mark written in a value", u"a[U+000A]b", u"a[U+005B]U+000A]b"},
      {"in lower case", u"[u+000a]", u"[U+005B]u+000a]"},
      {"an opening alone at the end", u"x[U+", u"x[U+005B]U+"},
      {"a bracket before a mark", std::u16string(u"[\0", 2), u"[[U+0000]"},
      {"brackets that open no mark", u"[x86] [U] [U-1]", u"[x86] [U] [U-1]"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownValue(c.value), c.shown) << c.what;
}

}  // namespace
}  // namespace kestrelvin
