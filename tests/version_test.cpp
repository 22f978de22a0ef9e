// The version banner through each of its entry points, the bug-report
// pointers, and the choice of an author's displayed name.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <libintl.h>
#include <string>
#include <vector>

#include "build_settings.h"
#include "command.h"
#include "process.h"
#include "version.h"

namespace {

// Gives print a stream that writes to memory and returns the bytes it wrote. The library allocates
// the buffer, so the text is copied into a string before free releases it. Building the string
// with an explicit size keeps zero bytes, should there be any.
std::string capture(const std::function<void(FILE *)> &print) {
  char *buffer = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&buffer, &size);
  print(out);
  // Closing comes before the read: buffer and size are only brought up to date when the stream is
  // flushed or closed.
  fclose(out);
  std::string text(buffer, size);
  free(buffer);
  return text;
}

// Fills the notice's first %s by hand, without printf. The notice must contain one: otherwise find
// returns npos and replace throws std::out_of_range.
std::string untranslated_licence() {
  std::string notice = VELL_LICENCE_NOTICE;
  notice.replace(notice.find("%s"), 2, VELL_LICENCE_URL);
  return notice;
}

// Everything from the packager line to the empty line before "Written by".
std::string untranslated_middle() {
  return "Packaged by " VELL_PACKAGER " (" VELL_PACKAGER_VERSION ")\n"
         "Copyright (C) " +
         std::to_string(VELL_COPYRIGHT_YEAR) + " " VELL_COPYRIGHT_HOLDER "\n" +
         untranslated_licence() + "\n";
}

TEST(VersionBanner, UntranslatedBannerOfTheCommandIsEightLines) {
  std::string banner = capture([](FILE *out) {
    // The cast gives the terminator the same pointer type as the names, since a variadic call
    // converts nothing to a parameter type.
    print_version_banner(out, "vell", "Orbex stavel", package_version, "Ann Author",
                         static_cast<const char *>(nullptr));
  });
  EXPECT_EQ(banner, "vell (Orbex stavel) " VELL_PACKAGE_VERSION "\n" + untranslated_middle() +
                        "Written by Ann Author.\n");
  // Eight is the version line, the six newlines of the middle part and the author line. A licence
  // notice with more or fewer lines changes this number.
  EXPECT_EQ(std::count(banner.begin(), banner.end(), '\n'), 8);
  EXPECT_STREQ(package_version, VELL_PACKAGE_VERSION);
  EXPECT_STREQ(copyright_format, "Copyright %s %d " VELL_COPYRIGHT_HOLDER);
}

// Without a command name the first line is the package and version with no parentheses. The array
// entry gets no count, so the null after the single author ends the list.
TEST(VersionBanner, NullCommandLeavesThePackageNameAndVersion) {
  const char *authors[] = {"Ann Author", nullptr};
  std::string banner = capture(
      [&](FILE *out) { print_version_banner_array(out, nullptr, "Some Package", "9.9", authors); });
  EXPECT_EQ(banner, "Some Package 9.9\n" + untranslated_middle() + "Written by Ann Author.\n");
}

// Turns variadic arguments into the va_list that the list entry takes. Once the callee has read
// from names its value is indeterminate here, so va_end is the only thing left to do with it.
void print_through_list(FILE *out, ...) {
  va_list names;
  va_start(names, out);
  print_version_banner_list(out, "vell", "Orbex stavel", "1", names);
  va_end(names);
}

// The names N1..N11, with a null in place of every name from position count
// on, so that each variadic entry sees exactly count names.
std::vector<const char *> names_up_to(size_t count) {
  static const char *const all[] = {"N1", "N2", "N3", "N4",  "N5", "N6",
                                    "N7", "N8", "N9", "N10", "N11"};
  // Twelve entries for at most eleven names: the loop never writes the last one, so the array ends
  // in a null whatever count is. For a count of 3 the entries are N1, N2, N3 and nine nulls.
  std::vector<const char *> names(12, nullptr);
  for (size_t i = 0; i < count && i < 11; i++)
    names[i] = all[i];
  return names;
}

// Returns only what follows the fixed middle part, so that one table of author lines serves the
// four entry points. A banner without that part comes back with a marker in front, which equals no
// expected text. Returning an empty string instead would let the case of no authors pass wrongly.
std::string written_by_of(size_t count, const std::function<void(FILE *, const char **)> &print) {
  std::vector<const char *> names = names_up_to(count);
  std::string banner = capture([&](FILE *out) { print(out, names.data()); });
  std::string middle = untranslated_middle();
  size_t end_of_middle = banner.find(middle);
  if (end_of_middle == std::string::npos)
    return "(banner without its middle part) " + banner;
  return banner.substr(end_of_middle + middle.size());
}

TEST(VersionBanner, WrittenByLineForEachAuthorCountThroughEveryEntryPoint) {
  // The index is the number of authors, 0 to 11. Lines break after the third and the seventh name.
  // Nine names are still written out, while ten and eleven give the same text, with "others" in
  // place of everything after N9.
  const std::vector<std::string> expected = {
      "",
      "Written by N1.\n",
      "Written by N1 and N2.\n",
      "Written by N1, N2, and N3.\n",
      "Written by N1, N2, N3,\nand N4.\n",
      "Written by N1, N2, N3,\nN4, and N5.\n",
      "Written by N1, N2, N3,\nN4, N5, and N6.\n",
      "Written by N1, N2, N3,\nN4, N5, N6, and N7.\n",
      "Written by N1, N2, N3,\nN4, N5, N6, N7,\nand N8.\n",
      "Written by N1, N2, N3,\nN4, N5, N6, N7,\nN8, and N9.\n",
      "Written by N1, N2, N3,\nN4, N5, N6, N7,\nN8, N9, and others.\n",
      "Written by N1, N2, N3,\nN4, N5, N6, N7,\nN8, N9, and others.\n",
  };
  for (size_t count = 0; count < expected.size(); count++) {
    EXPECT_EQ(written_by_of(count,
                            [&](FILE *out, const char **names) {
                              print_version_banner_counted(out, "vell", "Orbex stavel", "1", names,
                                                           count);
                            }),
              expected[count])
        << "counted, " << count << " names";
    EXPECT_EQ(written_by_of(count,
                            [](FILE *out, const char **names) {
                              print_version_banner_array(out, "vell", "Orbex stavel", "1", names);
                            }),
              expected[count])
        << "array, " << count << " names";
    EXPECT_EQ(written_by_of(count,
                            [](FILE *out, const char **n) {
                              // All eleven slots are passed whatever the count is, so the printer
                              // has to stop at the first null: for a count of 2 it is n[2], and
                              // the nulls after it must not matter.
                              print_version_banner(out, "vell", "Orbex stavel", "1", n[0], n[1],
                                                   n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9],
                                                   n[10], static_cast<const char *>(nullptr));
                            }),
              expected[count])
        << "variadic, " << count << " names";
    EXPECT_EQ(written_by_of(count,
                            [](FILE *out, const char **n) {
                              print_through_list(out, n[0], n[1], n[2], n[3], n[4], n[5], n[6],
                                                 n[7], n[8], n[9], n[10],
                                                 static_cast<const char *>(nullptr));
                            }),
              expected[count])
        << "list, " << count << " names";
  }
}

// With ten or more the tenth entry is never read: an array of nine does
// (under the address sanitizer, an overread would end the test).
TEST(VersionBanner, CountedPrinterReadsNineNamesForAnyLargerCount) {
  std::vector<const char *> names = names_up_to(9);
  // names has twelve entries, so a read of its tenth would quietly find a null. The copy holds
  // exactly nine, which puts the tenth outside the array.
  std::vector<const char *> nine(names.begin(), names.begin() + 9);
  for (size_t count : {size_t{10}, size_t{1000}, SIZE_MAX}) {
    std::string banner = capture([&](FILE *out) {
      print_version_banner_counted(out, nullptr, "P", "1", nine.data(), count);
    });
    EXPECT_NE(banner.find("N8, N9, and others.\n"), std::string::npos) << count;
  }
}

// The child's two streams are collected separately, which shows that the pointers do not follow
// the stream given to the banner. Their text begins with an empty line, which is expected even
// though the banner itself went to standard error.
TEST(BugReportPointers, GoToStandardOutputWhereverTheBannerWent) {
  ChildResult result = run_in_child([] {
    print_version_banner(stderr, "vell", "Orbex stavel", "1", "Ann Author",
                         static_cast<const char *>(nullptr));
    print_bug_report_pointers();
  });
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.out, "\n"
                        "Report bugs to: " VELL_BUG_REPORT_ADDRESS "\n"
                        "Orbex stavel home page: <" VELL_HOME_PAGE_URL ">\n"
                        "General help using Orbex software: <" VELL_GENERAL_HELP_URL ">\n");
  EXPECT_EQ(result.err,
            "vell (Orbex stavel) 1\n" + untranslated_middle() + "Written by Ann Author.\n");
}

// Child-process set-up for the catalogue tests: the locale from the
// environment, both domains bound to the test catalogues.
void use_test_catalogues() {
  // This reads the environment, so the variables from catalogue_options must already be in place
  // when it runs.
  setlocale(LC_ALL, "");
  bindtextdomain("stavel", TEST_CATALOGUE_DIR);
  bindtextdomain("pelfra", TEST_CATALOGUE_DIR);
  // Plain gettext calls now look in stavel, and pelfra is reached only by calls that name it.
  textdomain("stavel");
}

ChildOptions catalogue_options(const std::string &locale) {
  ChildOptions options;
  options.unsetenv = {"LANG", "LC_MESSAGES", "LC_CTYPE"};
  // LC_ALL outranks the other locale variables, and LANGUAGE picks the tv catalogue whatever
  // language the locale names, except in the C locale, where gettext ignores it. LOCPATH has to
  // stay last, because the name test replaces the final entry to use another locale directory.
  options.setenv = {"LC_ALL=" + locale, "LANGUAGE=tv", "LOCPATH=" TEST_LOCALE_DIR};
  return options;
}

// Every line but the version line and the copyright format comes from the
// library's catalogue (whose entries for those two formats must stay unused).
TEST(VersionBanner, TranslatedBannerAndPointersComeFromTheLibraryDomain) {
  // The locale and text domains are changed in the child only, so the untranslated tests in this
  // process are unaffected. The second banner has ten authors, so J is missing from the expected
  // text and the translated "others" stands in its place.
  ChildResult result = run_in_child(
      [] {
        use_test_catalogues();
        print_version_banner(stdout, "vell", "Orbex stavel", "1", "A", "B",
                             static_cast<const char *>(nullptr));
        print_version_banner(stdout, nullptr, "P", "2", "A", "B", "C", "D", "E", "F", "G", "H", "I",
                             "J", static_cast<const char *>(nullptr));
        print_bug_report_pointers();
      },
      catalogue_options("de_DE.UTF-8"));
  ASSERT_TRUE(result.exited);
  std::string middle = "Verpackt von " VELL_PACKAGER " (" VELL_PACKAGER_VERSION ")\n"
                       "Copyright © " +
                       std::to_string(VELL_COPYRIGHT_YEAR) +
                       " " VELL_COPYRIGHT_HOLDER "\n"
                       "Lizenz MIT <" VELL_LICENCE_URL ">.\n"
                       "Freie Software.\n"
                       "KEINE GARANTIE.\n"
                       "\n";
  EXPECT_EQ(result.out, "vell (Orbex stavel) 1\n" + middle + "Von A und B.\n" + "P 2\n" + middle +
                            "Von A, B, C,\nD, E, F, G,\nH, I und anderen.\n"
                            "\n"
                            "Fehler an: " VELL_BUG_REPORT_ADDRESS "\n"
                            "Startseite von Orbex stavel: <" VELL_HOME_PAGE_URL ">\n"
                            "Hilfe zu Orbex-Software: <" VELL_GENERAL_HELP_URL ">\n");
}

// Each case runs in a child of its own, as locale and catalogues are settings of the whole
// process. The child prints which of the three forms came back, and the parent compares that word
// with the case's choice.
TEST(LocalizedPersonName, TranslationThenUtf8FormThenAsciiForm) {
  enum class Chosen { Translation, Utf8Form, AsciiForm };
  struct NameCase {
    const char *locale;
    const char *locale_path;
    const char *ascii_name;
    Chosen chosen;
    const char *text; // expected text when a translation is chosen
  };
  const std::vector<NameCase> cases = {
      {"de_DE.UTF-8", TEST_LOCALE_DIR, "Ann Author", Chosen::Translation, "Ann Autorin"},
      {"fr_FR.ISO-8859-1", TEST_LOCALE_DIR, "Ann Author", Chosen::Translation, "Ann Autorin"},
      {"zh_CN.GB18030", TEST_LOCALE_DIR, "Ann Author", Chosen::Translation, "Ann Autorin"},
      // A translation spelled like the original is still a translation.
      {"de_DE.UTF-8", TEST_LOCALE_DIR, "Same Name", Chosen::Translation, "Same Name"},
      {"fr_FR.ISO-8859-1", TEST_LOCALE_DIR, "Same Name", Chosen::Translation, "Same Name"},
      {"de_DE.UTF-8", TEST_LOCALE_DIR, "Nobody Known", Chosen::Utf8Form, nullptr},
      {"en_US.UTF-8", TEST_LOCALE_DIR, "Nobody Known", Chosen::Utf8Form, nullptr},
      {"tv_LOWER", SPELLED_CHARSET_LOCALE_DIR, "Nobody Known", Chosen::Utf8Form, nullptr},
      {"tv_NOHYPHEN", SPELLED_CHARSET_LOCALE_DIR, "Nobody Known", Chosen::AsciiForm, nullptr},
      {"fr_FR.ISO-8859-1", TEST_LOCALE_DIR, "Nobody Known", Chosen::AsciiForm, nullptr},
      {"ja_JP.SJIS", TEST_LOCALE_DIR, "Nobody Known", Chosen::AsciiForm, nullptr},
      {"C", TEST_LOCALE_DIR, "Nobody Known", Chosen::AsciiForm, nullptr},
      // The empty id would find a catalogue's header entry, not a name.
      {"de_DE.UTF-8", TEST_LOCALE_DIR, "", Chosen::Utf8Form, nullptr},
      {"fr_FR.ISO-8859-1", TEST_LOCALE_DIR, "", Chosen::AsciiForm, nullptr},
  };
  for (const NameCase &test : cases) {
    ChildOptions options = catalogue_options(test.locale);
    options.setenv.back() = std::string("LOCPATH=") + test.locale_path;
    ChildResult result = run_in_child(
        [&] {
          use_test_catalogues();
          // With a null argument setlocale only reports the current locale. If the requested one
          // could not be loaded, the process is still in "C", the names differ, and status 2 fails
          // the case at the status check below.
          if (strcmp(setlocale(LC_CTYPE, nullptr), test.locale) != 0)
            exit(2); // the locale is missing: the case would prove nothing
          static const char utf8_form[] = "UTF-8 form";
          const char *shown = localized_person_name(test.ascii_name, utf8_form);
          // Pointers are compared, not spelling: localized_person_name must hand back the very
          // argument it chose. For "Same Name" a text comparison would report the ASCII form,
          // while the catalogue's own copy has another address and counts as a translation.
          if (shown == utf8_form)
            fputs("utf8", stdout);
          else if (shown == test.ascii_name)
            fputs("ascii", stdout);
          else
            printf("translation:%s", shown);
        },
        options);
    std::string description = std::string(test.locale) + " \"" + test.ascii_name + "\"";
    ASSERT_TRUE(result.exited) << description;
    ASSERT_EQ(result.status, 0) << description << ": locale not available";
    switch (test.chosen) {
    case Chosen::Translation:
      // text is null in the other cases, so it may only be used in this branch. The expected
      // translations are plain ASCII, so the same bytes are right in each of the character sets
      // tried.
      EXPECT_EQ(result.out, std::string("translation:") + test.text) << description;
      break;
    case Chosen::Utf8Form:
      EXPECT_EQ(result.out, "utf8") << description;
      break;
    case Chosen::AsciiForm:
      EXPECT_EQ(result.out, "ascii") << description;
      break;
    }
  }
}

TEST(VersionCommand, BinaryShowsTheCataloguesTranslationOfTheAuthor) {
  ChildResult result = run_program(VELL_TEST_CATALOGUES_BINARY, {"vell", "--version"},
                                   catalogue_options("de_DE.UTF-8"));
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  std::string last_line = "Von Björn Lindqvist.\n";
  // The sizes are unsigned: with output shorter than last_line the subtraction below would wrap
  // and substr would throw, so the test has to end here first.
  ASSERT_GE(result.out.size(), last_line.size());
  EXPECT_EQ(result.out.substr(result.out.size() - last_line.size()), last_line) << result.out;
  // The added 1 keeps the newline in the compared text. If there is no newline at all, npos + 1 is
  // 0 and the empty result fails the comparison.
  EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1),
            "vell (Orbex stavel) " VELL_PACKAGE_VERSION "\n");
}

// LC_ALL=C is enough to keep catalogues out, whatever other locale variables are inherited. The
// first argument carries a directory, yet the banner must begin with plain "vell".
TEST(VersionCommand, BinaryPrintsTheUntranslatedBannerInTheCLocale) {
  ChildOptions options;
  options.setenv = {"LC_ALL=C"};
  ChildResult result = run_program(command_under_test(), {"/usr/bin/vell", "--version"}, options);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "vell (Orbex stavel) " VELL_PACKAGE_VERSION "\n" + untranslated_middle() +
                            "Written by " VELL_AUTHOR ".\n");
  EXPECT_EQ(result.err, "");
}

} // namespace
