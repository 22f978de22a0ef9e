// Empty translations, which msgfmt never writes but a damaged catalogue can
// hold: each counts as no translation, so no line, name or mark of the
// command's output vanishes. The catalogues are written here, one empty
// entry each, in a language of their own under the command's catalogue
// directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <libintl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "build_settings.h"
#include "help_text.h"
#include "process.h"
#include "quoting.h"

namespace {

using Entry = std::pair<std::string, std::string>; // message id, translation

void put_word(std::string &file, uint32_t word) {
  for (int shift = 0; shift < 32; shift += 8)
    file += static_cast<char>((word >> shift) & 0xff);
}

// A catalogue in the format that the C library reads: a header of seven
// words, the tables of the ids' and the translations' lengths and offsets,
// then the strings. The lookup searches the ids in byte order, so they are
// sorted; the header entry names the character set.
std::string catalogue_file(std::vector<Entry> entries) {
  entries.emplace_back("", "Content-Type: text/plain; charset=UTF-8\n");
  std::sort(entries.begin(), entries.end());
  uint32_t count = static_cast<uint32_t>(entries.size());
  uint32_t ids_table = 28, translations_table = ids_table + 8 * count;
  uint32_t strings = translations_table + 8 * count;
  std::string file, text;
  for (uint32_t word : {0x950412deu, 0u, count, ids_table, translations_table, 0u, strings})
    put_word(file, word);
  std::string tables[2];
  for (int column = 0; column < 2; ++column)
    for (const Entry &entry : entries) {
      const std::string &string = column == 0 ? entry.first : entry.second;
      put_word(tables[column], static_cast<uint32_t>(string.size()));
      put_word(tables[column], static_cast<uint32_t>(strings + text.size()));
      text += string;
      text += '\0';
    }
  return file + tables[0] + tables[1] + text;
}

// A language whose catalogue of domain holds entries; removed again with
// the test. The name is the process's own, so that runs side by side never
// share one.
class TestLanguage {
public:
  TestLanguage(const std::string &domain, const std::vector<Entry> &entries)
      : name_("empty" + std::to_string(getpid())), directory_(TEST_CATALOGUE_DIR "/" + name_),
        file_(directory_ + "/LC_MESSAGES/" + domain + ".mo") {
    mkdir(directory_.c_str(), 0755);
    mkdir((directory_ + "/LC_MESSAGES").c_str(), 0755);
    FILE *out = fopen(file_.c_str(), "wb");
    std::string bytes = catalogue_file(entries);
    EXPECT_TRUE(out != nullptr && fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size())
        << file_;
    if (out != nullptr)
      fclose(out);
  }
  ~TestLanguage() {
    unlink(file_.c_str());
    rmdir((directory_ + "/LC_MESSAGES").c_str());
    rmdir(directory_.c_str());
  }
  const std::string &name() const { return name_; }

private:
  std::string name_, directory_, file_;
};

ChildOptions speaking(const TestLanguage &language, StreamSetup out = StreamSetup::Capture) {
  ChildOptions options;
  options.setenv = {"LC_ALL=de_DE.UTF-8", "LANGUAGE=" + language.name(),
                    "LOCPATH=" TEST_LOCALE_DIR};
  options.out = out;
  return options;
}

std::string untranslated_banner() {
  std::string licence = VELL_LICENCE_NOTICE;
  licence.replace(licence.find("%s"), 2, VELL_LICENCE_URL);
  return "vell (Orbex stavel) " VELL_PACKAGE_VERSION "\n"
         "Packaged by " VELL_PACKAGER " (" VELL_PACKAGER_VERSION ")\n"
         "Copyright (C) " +
         std::to_string(VELL_COPYRIGHT_YEAR) + " " VELL_COPYRIGHT_HOLDER "\n" + licence +
         "\nWritten by " VELL_AUTHOR ".\n";
}

struct EmptyLine {
  const char *domain;
  const char *message_id;
  const char *option; // the command's argument that prints the line
};

TEST(EmptyTranslation, EveryLineOfHelpAndVersionKeepsItsOriginal) {
  const EmptyLine lines[] = {
      {"stavel", "Usage: %s [ignored command line arguments]\n  or:  %s OPTION\n", "--help"},
      {"stavel", "Exit with a status code indicating success.", "--help"},
      {"stavel", "      --help        display this help and exit\n", "--help"},
      {"stavel", "      --version     output version information and exit\n", "--help"},
      {"stavel",
       "\nYour shell may have its own version of %s, which usually supersedes\n"
       "the version described here.  Please refer to your shell's documentation\n"
       "for details about the options it supports.\n",
       "--help"},
      {"stavel", "\n%s online help: <%s>\n", "--help"},
      {"stavel", "Report any translation bugs to <" VELL_TRANSLATION_TEAMS_URL ">\n", "--help"},
      {"stavel", "Full documentation <%s%s>\n", "--help"},
      {"stavel", "or available locally via: info '(stavel) %s%s'\n", "--help"},
      {"pelfra", "Packaged by %s (%s)\n", "--version"},
      {"pelfra", "(C)", "--version"},
      {"pelfra", VELL_LICENCE_NOTICE, "--version"},
      {"pelfra", "Written by %s.\n", "--version"},
      {"stavel", VELL_AUTHOR, "--version"},
  };
  for (const EmptyLine &line : lines) {
    SCOPED_TRACE(line.message_id);
    TestLanguage language(line.domain, {{line.message_id, ""}});
    ChildResult result =
        run_program(VELL_TEST_CATALOGUES_BINARY, {"vell", line.option}, speaking(language));
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, std::string(line.option) == "--help" ? untranslated_help("vell", true)
                                                               : untranslated_banner());
  }
}

TEST(EmptyTranslation, WriteErrorKeepsItsOriginal) {
  TestLanguage language("pelfra", {{"write error", ""}});
  ChildResult result = run_program(VELL_TEST_CATALOGUES_BINARY, {"vell", "--version"},
                                   speaking(language, StreamSetup::DevFull));
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err.substr(0, result.err.find(':', 6)), "vell: write error");
}

// The marks of an empty translation are the locale's own, as when the
// catalogue has none.
TEST(EmptyTranslation, QuotationMarksAreTheLocalesOwn) {
  TestLanguage language("pelfra", {{"`", ""}, {"'", ""}});
  ChildResult result = run_in_child(
      [] {
        setlocale(LC_ALL, "");
        bindtextdomain("pelfra", TEST_CATALOGUE_DIR);
        fputs(quote_styled(STYLE_LOCALE, "a"), stdout);
      },
      speaking(language));
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.out, "\u2018a\u2019");
}

} // namespace
