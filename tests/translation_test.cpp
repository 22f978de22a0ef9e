// Translations used as formats: which ones checked_format lets through, and
// the command's output with catalogues compiled without any format check.
#include "translation.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "build_settings.h"
#include "help_text.h"
#include "process.h"

namespace {

// One row of the table below. The texts are std::string, not literals, so that a row can build its
// text at run time, as the ones with repeated() do; description serves only the failure message.
struct FormatCase {
  const char *description;
  std::string original;
  std::string translation;
  // True when the translation itself must come back, false when the original must.
  bool accepted;
};

// Joins count copies of piece: repeated("%s", 3) gives "%s%s%s", and a count of 0 gives an empty
// string.
std::string repeated(const std::string &piece, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i)
    text += piece;
  return text;
}

// Several rows sit on either side of a limit: width 1024 passes and 1025 does not, 32 conversions
// pass and 33 do not, even when both texts are identical. In "numbered * width", "%2$*1$d" takes
// argument 1 as the width and argument 2 as the value, the same two ints in the same places as
// "%*d", so it is accepted.
const std::vector<FormatCase> format_cases = {
    {"same conversions", "Written by %s.\n", "Von %s.\n", true},
    {"no conversions at all", "fixed text", "fester Text", true},
    {"empty, for a text without conversions", "fixed text", "", false},
    {"empty, for an empty original", "", "", true},
    {"%n", "Usage: %s\n", "AB%n[%s]\n", false},
    {"%n with a length", "%s", "%s%hhn", false},
    {"%n numbered", "%s %s", "%2$s%1$n", false},
    {"%n where the original takes none", "plain", "%n", false},
    {"an extra %s", "%s\n", "%s %s\n", false},
    {"forty %s for one", "%s", repeated("%s", 40), false},
    {"an argument left out", "%s and %s\n", "%s\n", false},
    {"no conversion for an argument", "%s\n", "Hallo\n", false},
    {"%d for %s", "<%s>", "<%d>", false},
    {"%s for %d", "%d", "%s", false},
    {"%u for %d", "%d", "%u", false},
    {"%x for %u", "%u", "%x", true},
    {"%i for %d", "%d", "%i", true},
    {"%ld for %d", "%d", "%ld", false},
    {"%p for %s", "%s", "%p", false},
    {"%ls for %s", "%s", "%ls", false},
    {"%S for %ls", "%ls", "%S", true},
    {"%lf for %f", "%f", "%lf", true},
    {"%Lf for %f", "%f", "%Lf", false},
    {"%lld for %qd", "%qd", "%lld", true},
    {"flags, width and precision", "%s|%d", "%-20.5s|%+05d", true},
    {"grouping and other flags", "%d %s", "%'d %#s", true},
    {"largest width", "%s", "%1024s", true},
    {"width past the largest", "%s", "%1025s", false},
    {"precision past int", "%s", "%.99999999999s", false},
    {"%% anywhere", "100%% %s", "%s: 100%%", true},
    {"%m takes no argument", "%s", "%s: %m", true},
    {"a lone % at the end", "%s", "%s 100%", false},
    {"an unknown conversion", "%s", "%s %y", false},
    {"a flag on %%", "%s", "%s %-%", false},
    {"reordered, same types", "%s and %s", "%2$s und %1$s", true},
    {"reordered, mixed types", "%s %d", "%2$d %1$s", true},
    {"reordered, types swapped", "%s %d", "%2$s %1$d", false},
    {"an argument used twice", "%s %s", "%1$s %2$s %1$s", true},
    {"a numbered argument left out", "%s %s", "%2$s", false},
    {"a number past the arguments", "%s", "%2$s %1$s", false},
    {"number 0", "%s", "%0$s", false},
    {"numbered and unnumbered mixed", "%s %s", "%1$s %s", false},
    {"numbered original, plain translation", "%1$s %2$d", "%s %d", true},
    {"* width", "%*d", "%-*d", true},
    {"* width for a plain one", "%d", "%*d", false},
    {"numbered * width", "%*d", "%2$*1$d", true},
    {"unnumbered * in a numbered format", "%*d", "%2$*d", false},
    {"* precision", "%.*s", "%.*s", true},
    {"200 KB of text, same conversions", "%s", "%s" + std::string(LONG_TRANSLATION_BYTES, 'x'),
     true},
    {"200 KB of conversions", "%s", repeated("%s", LONG_TRANSLATION_BYTES / 2), false},
    {"33 conversions, more than are compared", repeated("%s", 33), repeated("%s", 33), false},
    {"32 conversions, as many as are compared", repeated("%s", 32), repeated("%s", 32), true},
};

TEST(CheckedFormat, AcceptsOnlyTranslationsThatTakeTheOriginalsArguments) {
  for (const FormatCase &test : format_cases) {
    const char *original = test.original.c_str();
    const char *translation = test.translation.c_str();
    // Both sides are const char *, so EXPECT_EQ compares addresses, not text. That tells the two
    // outcomes apart even where original and translation read the same, as in the row of 33
    // conversions. The message shows at most 60 characters of the translation, because some are
    // 200 KB long.
    EXPECT_EQ(checked_format(original, translation), test.accepted ? translation : original)
        << test.description << ": \"" << test.original << "\" as \""
        << test.translation.substr(0, 60) << "\"";
  }
}

// What the command prints with the "tf" catalogues: each line whose
// translation asks for other arguments than its original is the original.
std::string replaced(std::string text, const std::string &from, const std::string &to) {
  // Only the first occurrence is replaced. Where from is absent the text comes back unchanged, so
  // a reworded original shows up later as a difference in the compared output.
  size_t at = text.find(from);
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Two replacements, the inner one first, turn the untranslated help into the expected output;
// every other line has to stay as the original has it.
const std::string help_with_unchecked_catalogue =
    replaced(replaced(untranslated_help("vell", true),
                      "Exit with a status code indicating success.", "Endet mit Erfolg."),
             "Full documentation <" VELL_HOME_PAGE_URL "vell>\n",
             "Doku zu vell: <" VELL_HOME_PAGE_URL "vell>\n");

// Only the last line is expected in translation. The licence notice is itself a format, so its %s
// is filled in here with the URL.
const std::string banner_with_unchecked_catalogue =
    "vell (Orbex stavel) " VELL_PACKAGE_VERSION "\n"
    "Packaged by " VELL_PACKAGER " (" VELL_PACKAGER_VERSION ")\n"
    "Copyright (c) " +
    std::to_string(VELL_COPYRIGHT_YEAR) + " " VELL_COPYRIGHT_HOLDER "\n" +
    replaced(VELL_LICENCE_NOTICE, "%s", VELL_LICENCE_URL) +
    "\n"
    "Von " VELL_AUTHOR ".\n";

ChildResult run_with_catalogue(const std::string &language, const std::string &locale,
                               const std::string &option) {
  // LC_ALL overrides LANG and LC_MESSAGES, and for messages LANGUAGE goes before the locale's own
  // language unless the locale is "C". So language picks the catalogue while locale decides the
  // character set, and "tf" can be used under a French locale.
  ChildOptions options;
  options.unsetenv = {"LANG", "LC_MESSAGES"};
  options.setenv = {"LC_ALL=" + locale, "LANGUAGE=" + language, "LOCPATH=" TEST_LOCALE_DIR};
  return run_program(VELL_TEST_CATALOGUES_BINARY, {"vell", option}, options);
}

// In a UTF-8 locale the catalogue's strings are used where they lie; in
// ISO-8859-1 they are converted into writable memory first.
TEST(TranslatedFormatsInTheCommand, UncheckedCatalogueGivesTheOriginalForEveryMismatch) {
  // Both locales are held to the same expected strings, so the result must not depend on whether
  // the catalogue's text was converted.
  for (const char *locale : {"de_DE.UTF-8", "fr_FR.ISO-8859-1"}) {
    ChildResult help = run_with_catalogue("tf", locale, "--help");
    // A format that reads arguments it was not given can crash the child, so its exit is checked
    // before its status and output. ASSERT leaves the whole test, skipping the remaining locale.
    ASSERT_TRUE(help.exited) << locale << ": signal " << help.signal;
    EXPECT_EQ(help.status, 0) << locale;
    EXPECT_EQ(help.err, "") << locale;
    EXPECT_EQ(help.out, help_with_unchecked_catalogue) << locale;

    ChildResult banner = run_with_catalogue("tf", locale, "--version");
    ASSERT_TRUE(banner.exited) << locale << ": signal " << banner.signal;
    EXPECT_EQ(banner.status, 0) << locale;
    EXPECT_EQ(banner.err, "") << locale;
    EXPECT_EQ(banner.out, banner_with_unchecked_catalogue) << locale;
  }
}

TEST(TranslatedFormatsInTheCommand, LongTranslationIsUsedWholeWhenItsConversionsMatch) {
  ChildResult help = run_with_catalogue("tl", "de_DE.UTF-8", "--help");
  ASSERT_TRUE(help.exited) << "signal " << help.signal;
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  // The text after the run of x is part of the comparison, so a translation cut off or shortened
  // on its way to the output fails.
  std::string usage =
      "Aufruf: vell " + std::string(LONG_TRANSLATION_BYTES, 'x') + "\n  oder: vell OPTION\n";
  // substr stops at the end of a shorter output, which then simply compares unequal.
  EXPECT_EQ(help.out.substr(0, usage.size()), usage);
  // The translation made of conversions alone gives way to the original.
  EXPECT_NE(help.out.find("\nYour shell may have its own version of vell, which usually"),
            std::string::npos);
}

} // namespace
