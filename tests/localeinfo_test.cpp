// Locale queries, run in the test locales under LOCPATH, among them
// POSIX_NOCODESET, whose character-set name is empty.
#include "localeinfo.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <initializer_list>
#include <langinfo.h>
#include <string>

#include <gtest/gtest.h>

#include "guarded_memory.h"

namespace {

class LocaleTest : public testing::Test {
protected:
  // The locale belongs to the whole process, so a test that left its own in place would change the
  // results of the tests after it.
  void TearDown() override { setlocale(LC_ALL, "C"); }

  static void use_locale(const char *name) {
    // A failed ASSERT returns only from this helper. The calling test runs on with the failure
    // recorded.
    ASSERT_NE(setlocale(LC_ALL, name), nullptr) << "locale " << name << " is missing";
  }
};

// The C library's name for a mixed LC_ALL lists every category, such as
// "LC_CTYPE=...;LC_NUMERIC=C;...": sets the categories in turn to the names
// given (the rest to "C") and returns the length of that name.
size_t use_mixed_locale(const std::initializer_list<const char *> &names) {
  // Names are matched to categories by position, so this order decides what a caller sets: the
  // first name is for LC_CTYPE, the second for LC_NUMERIC. At most twelve names fit.
  static const int categories[] = {LC_CTYPE,    LC_NUMERIC,   LC_TIME,        LC_COLLATE,
                                   LC_MONETARY, LC_MESSAGES,  LC_PAPER,       LC_NAME,
                                   LC_ADDRESS,  LC_TELEPHONE, LC_MEASUREMENT, LC_IDENTIFICATION};
  setlocale(LC_ALL, "C");
  const int *category = categories;
  // A locale that cannot be set gives 0, which no caller accepts as a length, so a missing locale
  // shows up as a failed assertion.
  for (const char *name : names)
    if (setlocale(*category++, name) == nullptr)
      return 0;
  return strlen(setlocale(LC_ALL, nullptr));
}

struct CasecmpCase {
  const char *left;
  const char *right;
  // The exact difference between the first two bytes that differ after folding, not just its sign.
  int expected;
};

TEST_F(LocaleTest, AsciiCasecmpFoldsOnlyAsciiCapitalsInEveryLocale) {
  // "_" against "A" is 95 - 97 = -2, where an unfolded A would give 95 - 65 = 30. Bytes count as
  // unsigned: "\xff" against "\x01" is 255 - 1 = 254. A string that ends early compares its NUL,
  // so "ab" against "abc" is 0 - 99.
  const CasecmpCase cases[] = {
      {"HELLO", "hello", 0}, {"hello", "HeLLo", 0}, {"abc", "abd", -1},
      {"a", "", 97},         {"", "a", -97},        {"", "", 0},
      {"ab", "abc", -'c'},   {"_", "A", '_' - 'a'}, // A is folded before the comparison
      {"\xc9", "\xe9", -32},                        // bytes above 127 are never folded
      {"UTF-8", "utf-8", 0}, {"\xff", "\x01", 254},
  };
  // In fr_FR.ISO-8859-1 the bytes c9 and e9 are the two cases of one letter, so a comparison that
  // used the locale's tolower would give 0 there instead of -32.
  for (const char *locale : {"C", "fr_FR.ISO-8859-1", "en_US.UTF-8"}) {
    use_locale(locale);
    for (const CasecmpCase &c : cases)
      EXPECT_EQ(ascii_casecmp(c.left, c.right), c.expected)
          << '"' << c.left << "\" against \"" << c.right << "\" in " << locale;
  }
}

TEST_F(LocaleTest, AsciiCasecmpOfOnePointerWithItselfReadsNothing) {
  GuardedMemory memory(1);
  ASSERT_TRUE(memory.ok());
  const char *unreadable = memory.end();
  // Nothing may be read through this pointer, so the 0 has to come from comparing the two pointers
  // before looking at a byte.
  EXPECT_EQ(ascii_casecmp(unreadable, unreadable), 0);
}

TEST_F(LocaleTest, CurrentCharsetNameIsTheLibrarysOwnString) {
  for (const char *locale : {"C", "C.UTF-8", "en_US.UTF-8", "fr_FR.ISO-8859-1", "zh_CN.GB18030"}) {
    use_locale(locale);
    const char *library_name = nl_langinfo(CODESET);
    ASSERT_NE(library_name[0], '\0') << locale;
    // EXPECT_EQ on two char pointers compares addresses, so a copy with the same text would fail
    // here.
    EXPECT_EQ(current_charset_name(), library_name) << locale;
  }
  use_locale("fr_FR.ISO-8859-1");
  EXPECT_STREQ(current_charset_name(), "ISO-8859-1");
}

TEST_F(LocaleTest, CurrentCharsetNameIsAsciiWhenTheLocaleGivesNone) {
  use_locale("POSIX_NOCODESET");
  ASSERT_STREQ(nl_langinfo(CODESET), "");
  EXPECT_STREQ(current_charset_name(), "ASCII");
}

TEST_F(LocaleTest, LocaleIsNontrivialComparesTheWholeName) {
  // "C.UTF-8" and "POSIX_NOCODESET" begin with the two trivial names, so a comparison of prefixes
  // would wrongly give false for them.
  const struct {
    const char *locale;
    bool expected;
  } cases[] = {
      {"C", false},          {"POSIX", false},          {"C.UTF-8", true},
      {"en_US.UTF-8", true}, {"POSIX_NOCODESET", true},
  };
  for (const auto &c : cases) {
    use_locale(c.locale);
    EXPECT_EQ(locale_is_nontrivial(LC_CTYPE), c.expected) << c.locale;
    EXPECT_EQ(locale_is_nontrivial(LC_ALL), c.expected) << c.locale;
  }
  // No category has the number -1, and a category without a name counts as trivial.
  EXPECT_FALSE(locale_is_nontrivial(-1));
}

// A 256-byte name still fits the 257-byte buffer; a 257-byte one does not and
// counts as the "C" locale.
TEST_F(LocaleTest, LocaleIsNontrivialTakesNamesOf257BytesAsC) {
  const char *fr = "fr_FR.ISO-8859-1";
  // The twelve category names, their "=" signs and the eleven ";" take 148 bytes. Six names of 16,
  // one of 7 and five times "C" add 108, which makes 256.
  ASSERT_EQ(use_mixed_locale({fr, fr, fr, fr, fr, fr, "C.UTF-8"}), 256u);
  EXPECT_TRUE(locale_is_nontrivial(LC_ALL));
  // Here the values take 5 * 16 + 13 + 11 + 5 = 109 bytes, one more than before, so the name and
  // its NUL need 258.
  ASSERT_EQ(use_mixed_locale({fr, fr, fr, fr, fr, "zh_CN.GB18030", "en_US.UTF-8"}), 257u);
  EXPECT_FALSE(locale_is_nontrivial(LC_ALL));
  // The limit applies to the name asked for: LC_CTYPE alone has a name of 16 bytes in the same
  // locale.
  EXPECT_TRUE(locale_is_nontrivial(LC_CTYPE));
}

TEST_F(LocaleTest, CopyLocaleNameCutsToTheBufferAndReportsWithoutErrno) {
  // The size includes the NUL, so "C" needs 2. With 1 there is room for the NUL only, and with 0
  // the x's must survive.
  const struct {
    size_t buffer_size;
    int expected_result;
    const char *expected_text;
  } cases[] = {
      {8, 0, "C"}, {2, 0, "C"}, {1, ERANGE, ""}, {0, ERANGE, "xxxxxxx"}, // nothing written at all
  };
  for (const auto &c : cases) {
    char buffer[8] = "xxxxxxx";
    // An arbitrary value that must still be there afterwards, as the error is reported by the
    // return value alone.
    errno = 12345;
    EXPECT_EQ(copy_locale_name(LC_CTYPE, buffer, c.buffer_size), c.expected_result)
        << "size " << c.buffer_size;
    EXPECT_STREQ(buffer, c.expected_text) << "size " << c.buffer_size;
    EXPECT_EQ(errno, 12345) << "size " << c.buffer_size;
  }
}

TEST_F(LocaleTest, CopyLocaleNameKeepsAPrefixOfALongName) {
  size_t length = use_mixed_locale({"fr_FR.ISO-8859-1", "en_US.UTF-8"});
  ASSERT_GT(length, 0u);
  // Copied into a string, because a later setlocale call may overwrite the library's own.
  std::string name = setlocale(LC_ALL, nullptr);
  std::string buffer(length + 1, 'x');
  EXPECT_EQ(copy_locale_name(LC_ALL, buffer.data(), length + 1), 0);
  // c_str() makes the comparison stop at the first NUL; the buffer itself is one byte longer than
  // the name.
  EXPECT_EQ(buffer.c_str(), name);
  buffer.assign(length + 1, 'x');
  // One byte too few: length - 1 bytes of the name and the NUL fill the size given, and the x at
  // index length must stay untouched.
  EXPECT_EQ(copy_locale_name(LC_ALL, buffer.data(), length), ERANGE);
  EXPECT_EQ(buffer.c_str(), name.substr(0, length - 1));
  EXPECT_EQ(buffer[length], 'x');
}

TEST_F(LocaleTest, CopyLocaleNameOfAnUnknownCategoryIsEinval) {
  char buffer[4] = "xxx";
  EXPECT_EQ(copy_locale_name(-1, buffer, sizeof buffer), EINVAL);
  EXPECT_STREQ(buffer, "");
  // The unknown category is reported even with size 0, but then not even the NUL may be written.
  char untouched[4] = "xxx";
  EXPECT_EQ(copy_locale_name(-1, untouched, 0), EINVAL);
  EXPECT_STREQ(untouched, "xxx");
}

TEST_F(LocaleTest, QueryLocaleNameGivesTheLibrarysPointerOrNull) {
  use_locale("de_DE.UTF-8");
  // Compares addresses: the library's own pointer is handed on, not a copy.
  EXPECT_EQ(query_locale_name(LC_MESSAGES), setlocale(LC_MESSAGES, nullptr));
  EXPECT_STREQ(query_locale_name(LC_MESSAGES), "de_DE.UTF-8");
  EXPECT_EQ(query_locale_name(-1), nullptr);
}

} // namespace
