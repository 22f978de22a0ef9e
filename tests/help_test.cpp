// The help screen and its documentation pointers: the whole text, the
// translation-report line's locale rule, and which lines a translation may
// use as formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "build_settings.h"
#include "command.h"
#include "help.h"
#include "help_text.h"
#include "process.h"
#include "progname.h"

namespace {

// Each run passes a different argv[0] and compares the whole screen. A plain path is kept as it
// was given, while the libtool form "src/.libs/lt-vell" loses both its directories and its "lt-"
// prefix and shows as "vell".
TEST(HelpScreen, WholeScreenShowsTheRegisteredNameOnlyInUsage) {
  const std::map<std::string, std::string> usage_name_of = {
      {"vell", "vell"},
      {"/usr/bin/vell", "/usr/bin/vell"},
      {"src/.libs/lt-vell", "vell"},
  };
  ChildOptions options;
  // LC_ALL overrides LANG and the single LC_ variables, so the tester's own locale cannot change
  // the text. In the C locale the translation-report line is expected, hence the true passed
  // below.
  options.setenv = {"LC_ALL=C"};
  for (const auto &[argv0, usage_name] : usage_name_of) {
    ChildResult result = run_program(command_under_test(), {argv0, "--help"}, options);
    ASSERT_TRUE(result.exited) << argv0;
    EXPECT_EQ(result.status, 0) << argv0;
    EXPECT_EQ(result.err, "") << argv0;
    EXPECT_EQ(result.out, untranslated_help(usage_name, true)) << argv0;
  }
}

// A directory of extra locale names ("en", "en_GB") that are copies of
// en_US.UTF-8, searched before the generated test locales.
class ExtraLocaleNames {
public:
  ExtraLocaleNames() {
    std::string pattern = temporary_pattern("vell-help-locales");
    // mkdtemp replaces the X's of the pattern in place, so the pattern holds the name of a real
    // directory only once the call has succeeded.
    if (mkdtemp(pattern.data()) != nullptr)
      directory_ = pattern;
    for (const char *name : {"en", "en_GB"})
      links_.push_back(directory_ + "/" + name);
    for (const std::string &link : links_)
      EXPECT_EQ(symlink(TEST_LOCALE_DIR "/en_US.UTF-8", link.c_str()), 0) << link;
  }
  // The links go first, because rmdir removes only an empty directory. unlink removes the link
  // itself and leaves the en_US.UTF-8 locale it points to alone.
  ~ExtraLocaleNames() {
    for (const std::string &link : links_)
      unlink(link.c_str());
    rmdir(directory_.c_str());
  }
  // LOCPATH is a list separated by colons, searched from the left; the generated locales stay
  // reachable behind the extra names.
  std::string locale_path() const { return directory_ + ":" TEST_LOCALE_DIR; }

private:
  std::string directory_;
  std::vector<std::string> links_;
};

// Each case runs the program in its own environment and expects the same screen with or without
// the one line. "en" still gets the line while "en_GB" does not, so the language letters alone are
// not enough to drop it.
TEST(HelpScreen, TranslationReportLineFollowsTheMessagesLocaleName) {
  struct LocaleCase {
    std::vector<std::string> environment;
    bool asks_for_translation_reports;
  };
  const std::vector<LocaleCase> cases = {
      {{"LC_ALL=C"}, true},
      {{"LC_ALL=POSIX"}, true},
      {{"LC_ALL=en"}, true},
      {{"LC_ALL=de_DE.UTF-8"}, true},
      {{"LC_ALL=fr_FR.ISO-8859-1"}, true},
      {{"LC_ALL=en_US.UTF-8"}, false},
      {{"LC_ALL=en_GB"}, false},
      // Only the messages category decides.
      {{"LANG=de_DE.UTF-8", "LC_MESSAGES=en_US.UTF-8"}, false},
      {{"LANG=en_US.UTF-8", "LC_MESSAGES=C"}, true},
  };
  ExtraLocaleNames extra_names;
  for (const LocaleCase &test : cases) {
    ChildOptions options;
    // An inherited LC_ALL would override the LANG and LC_MESSAGES of the last two cases, and an
    // inherited LC_MESSAGES would override a LANG.
    options.unsetenv = {"LC_ALL", "LANG", "LC_MESSAGES"};
    options.setenv = test.environment;
    // Without this path the names "en" and "en_GB" might not load. A program whose setlocale fails
    // stays in the C locale, which asks for reports, so the "en_GB" case would then fail.
    options.setenv.push_back("LOCPATH=" + extra_names.locale_path());
    ChildResult result = run_program(command_under_test(), {"vell", "--help"}, options);
    ASSERT_TRUE(result.exited) << test.environment.back();
    EXPECT_EQ(result.out, untranslated_help("vell", test.asks_for_translation_reports))
        << test.environment.back();
  }
}

// Lines with placeholders take their translation as the format; the option
// lines and the description are written as they are, "%" and all; the
// "%s\n\n" around the description is never looked up.
TEST(HelpScreen, TranslatedScreenUsesFormatsOnlyWhereLinesHavePlaceholders) {
  ChildOptions options;
  // gettext takes the catalogue's language from LANGUAGE before the locale's name, but ignores
  // LANGUAGE in the C locale. That is why a real locale is set as well, although the catalogue
  // used is that of "tv".
  options.setenv = {"LC_ALL=de_DE.UTF-8", "LANGUAGE=tv", "LOCPATH=" TEST_LOCALE_DIR};
  ChildResult result = run_program(VELL_TEST_CATALOGUES_BINARY, {"vell", "--help"}, options);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  // The doubled percent signs are the evidence: printf would turn "100%%" into "100%", so an
  // option line that still shows both was not used as a format. The same holds for the "%s" and
  // "%%" in the description.
  EXPECT_EQ(result.out, "Aufruf: vell [ignorierte Argumente]\n"
                        "  oder: vell OPTION\n"
                        "Endet mit Erfolg, zu 100% (%s %%).\n"
                        "\n"
                        "      --help        Hilfe zeigen (%s, 100%%)\n"
                        "      --version     Version zeigen (%d%%)\n"
                        "\n"
                        "Ihre Shell hat vielleicht ihr eigenes vell.\n"
                        "\n"
                        "Online-Hilfe zu Orbex stavel: <" VELL_HOME_PAGE_URL ">\n"
                        "Übersetzungsfehler an <" VELL_TRANSLATION_TEAMS_URL "> (%s)\n"
                        "Volle Dokumentation <" VELL_HOME_PAGE_URL "vell>\n"
                        "oder lokal: info '(stavel) vell invocation'\n");
}

TEST(HelpScreen, EndsWithTheStatusItIsGiven) {
  // show_help_and_exit ends its process, so it runs in a child. The name is registered first
  // because the usage lines print it, and 3 cannot be mistaken for the ordinary success status.
  ChildResult result = run_in_child([] {
    register_program_name("/opt/tools/vell");
    show_help_and_exit(3);
  });
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out, untranslated_help("/opt/tools/vell", true));
}

TEST(DocumentationPointers, NodeComesFromTheTableOrIsTheProgramsOwn) {
  // A program without a row in the table gets its own name followed by " invocation". "halvt2"
  // tries both directions at once: it extends "halvt" and is itself the beginning of "halvt256",
  // yet matches neither.
  const std::map<std::string, std::string> node_of = {
      {"halvt", "Digest commands"},
      {"halvt256", "Digest commands"},
      {"tvist", "Renaming and linking"},
      {"vell", "vell invocation"},
      {"kest", "kest invocation"},
      {"Halvt", "Halvt invocation"},   // exact, case-sensitive match
      {"halvt2", "halvt2 invocation"}, // no prefix match either way
  };
  for (const auto &[program, node] : node_of) {
    // The init-capture gives the lambda a variable of its own, since C++17 does not let a lambda
    // capture a structured binding directly.
    ChildResult result =
        run_in_child([&program = program] { print_documentation_pointers(program.c_str()); });
    ASSERT_TRUE(result.exited) << program;
    // Only the info line uses the node; the web address ends in the program's name. For "halvt256"
    // that means "halvt256>" in the one and "Digest commands" in the other.
    EXPECT_EQ(result.out, "\n"
                          "Orbex stavel online help: <" VELL_HOME_PAGE_URL ">\n" +
                              translation_report_line + "Full documentation <" VELL_HOME_PAGE_URL +
                              program + ">\n" + "or available locally via: info '(stavel) " + node +
                              "'\n")
        << program;
  }
}

TEST(DocumentationPointers, TableHasSixOtherProgramsFourSharingANode) {
  std::map<std::string, int> programs_of_node;
  size_t rows = 0;
  // A row with a null program ends the table, so the loop leaves rows both as the count and as the
  // index of that last row.
  for (; documentation_nodes[rows].program != nullptr; rows++) {
    EXPECT_STRNE(documentation_nodes[rows].program, VELL_PROGRAM_NAME);
    // This has to stop the test, because the next line builds a std::string from the node, which a
    // null pointer does not allow.
    ASSERT_NE(documentation_nodes[rows].node, nullptr);
    // The key is the node's text, so rows that spell the same node count together even if their
    // pointers differ. A new key starts at 0.
    programs_of_node[documentation_nodes[rows].node]++;
  }
  EXPECT_EQ(rows, 6u);
  EXPECT_EQ(documentation_nodes[rows].node, nullptr);
  int largest_share = 0;
  for (const auto &[node, count] : programs_of_node)
    largest_share = std::max(largest_share, count);
  // A new row or a renamed node changes these numbers, so the test must be updated together with
  // the table.
  EXPECT_EQ(largest_share, 4);
}

} // namespace
