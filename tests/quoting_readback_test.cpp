// Quoted text read back by real readers: every shell style given to the
// shells that read $'...' (bash, zsh, ksh93, mksh, busybox's ash), and the
// styles without it to dash and posh as well, as one word of printf '%s', and
// the C styles compiled by the C compiler as string literals, must give back
// the original bytes. Random, adversarial and long arguments, with a fixed
// seed, in the "C" locale and in multibyte locales whose trailing bytes can
// look like shell specials. Each reader runs once for hundreds of words; only
// when a batch disagrees are its words run one at a time, to name each
// failing case.
#include "quoting.h"

#include <cctype>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "process.h"
#include "quoting_helpers.h"
#include "seeded_random.h"

namespace {

// Shows a byte string with everything but printable ASCII as \xHH (and a hex
// digit right after such an escape too, so that "\x81" "0" stays readable);
// of a long one, only its start.
std::string describe(const std::string &bytes) {
  constexpr size_t shown = 160;
  std::string text = "\"";
  bool after_escape = false;
  for (unsigned char byte : bytes.substr(0, shown)) {
    bool printable = byte >= 0x20 && byte < 0x7f && byte != '\\' && byte != '"';
    if (printable && !(after_escape && isxdigit(byte))) {
      text += static_cast<char>(byte);
      after_escape = false;
    } else {
      after_escape = true;
      char escape[8];
      snprintf(escape, sizeof escape, "\\x%02X", byte);
      text += escape;
    }
  }
  return text + (bytes.size() > shown ? "\"..." : "\"") + " (" + std::to_string(bytes.size()) +
         " bytes)";
}

std::string hex_bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values)
    bytes += static_cast<char>(value);
  return bytes;
}

struct Variant {
  const char *label;
  QuoteStyle style;
  int flags;
  const char *extra_bytes; // the bytes of extra_quoted; null for no set
};

// Renders arg (explicit length) by measuring first and then filling.
std::string render(const std::string &arg, const Variant &variant) {
  ByteSetWords extra(variant.extra_bytes != nullptr ? variant.extra_bytes : "");
  RenderRequest request;
  request.style = variant.style;
  request.flags = variant.flags;
  request.extra_quoted = variant.extra_bytes != nullptr ? extra.words : nullptr;
  SCOPED_TRACE(std::string(variant.label) + " on " + describe(arg));
  return render(arg.data(), arg.size(), request);
}

// A directory of the running test's own: CTest runs the tests of this
// program in parallel, and their scripts must not overwrite each other. A
// run of the whole program beside them (the hermetic check) names a scratch
// directory of its own.
std::string scratch_path(const std::string &name) {
  const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test_name = std::string(test->test_suite_name()) + "." + test->name();
  for (char &c : test_name)
    if (!isalnum(static_cast<unsigned char>(c)))
      c = '_';
  const char *scratch = getenv("VELL_TEST_SCRATCH_DIR");
  std::string directory =
      std::string(scratch != nullptr ? scratch : TEST_BINARY_DIR) + "/quoting-readback";
  mkdir(directory.c_str(), 0777);
  directory += "/" + test_name;
  mkdir(directory.c_str(), 0777);
  return directory + "/" + name;
}

bool write_file(const std::string &path, const std::string &contents) {
  FILE *file = fopen(path.c_str(), "wb");
  if (file == nullptr)
    return false;
  bool written = fwrite(contents.data(), 1, contents.size(), file) == contents.size();
  return fclose(file) == 0 && written;
}

std::string file_safe(std::string name) {
  for (char &c : name)
    if (c == '.' || c == '-' || c == ' ')
      c = '_';
  return name;
}

// ---- Arguments ---------------------------------------------------------------

struct LocaleCase {
  const char *name;
  // Characters of the locale's encoding worth mixing in: valid characters
  // whose trailing bytes equal ASCII specials, invalid and cut-short sequences.
  std::vector<std::string> characters;
};

const char *const ascii_pieces[] = {
    "'",    "\"", "\\",  "$",  "`",  "!",    "&",    "(",    ")",     "*",    ";",    "<",
    "=",    ">",  "[",   "]",  "^",  "|",    "{",    "}",    "#",     "~",    "?",    " ",
    "\t",   "\n", "\r",  ",",  ".",  "-",    "/",    ":",    "@",     "%",    "+",    "_",
    "a",    "Z",  "0",   "9",  "x",  "\x01", "\x07", "\x08", "\x0b",  "\x0c", "\x1b", "\x1f",
    "\x7f", "''", "\\'", "$'", "${", "$(",   "??",   "..",   "{a,b}", "-n",
};

// Arguments that have broken shell quoting somewhere, plus the locale's
// characters alone, quoted, and next to a single quote.
std::vector<std::string> adversarial_cases(const LocaleCase &locale) {
  std::vector<std::string> cases = {
      "",      "'",     "''",   "\"",    "\\",   "\\\\",  "it's", "a b",    "don't #1", "#x",
      "x#",    "~",     "~/x",  "x~",    "{",    "}",     "{}",   "{a,b}",  "a{b,c}d",  "{1..3}",
      "$HOME", "$(id)", "`id`", "!",     "!!",   "a\nb",  "\t",   "\r",     " ",        "*",
      "?",     "[a]",   "-n",   "--",    "\x01", "\x7f",  "\xff", "\x80",   "%s",       "\\'",
      "'\\''", "\\\"",  "$'x'", "\"'\"", "'\"'", "a'b'c", "''''", "it's\n", "\\\n",     "\x1b[0m",
      "a=b",   "x\\y",  "#",    "'#'",   "~'",
  };
  for (const std::string &character : locale.characters) {
    cases.push_back(character);
    cases.push_back("'" + character);
    cases.push_back(character + "'");
    cases.push_back("a" + character + "b");
    cases.push_back(character + " " + character);
  }
  return cases;
}

std::string random_argument(SeededRandom &random, const LocaleCase &locale, bool allow_nul) {
  std::string arg;
  if (random.below(8) == 0) {
    // Plain random bytes.
    size_t length = random.below(17);
    for (size_t i = 0; i < length; ++i)
      arg += static_cast<char>(allow_nul ? random.below(256) : 1 + random.below(255));
    return arg;
  }
  size_t pieces = random.below(10);
  for (size_t i = 0; i < pieces; ++i) {
    switch (random.below(6)) {
    case 0:
    case 1:
    case 2:
      arg += random.pick(ascii_pieces);
      break;
    case 3:
      arg += static_cast<char>(0x80 + random.below(128));
      break;
    case 4:
      if (!locale.characters.empty()) {
        arg += locale.characters[random.below(locale.characters.size())];
        break;
      }
      [[fallthrough]];
    default:
      if (allow_nul && random.below(2) == 0)
        arg += '\0';
      else
        arg += static_cast<char>('a' + random.below(26));
      break;
    }
  }
  return arg;
}

// Arguments of 4 to 64 KiB: long enough for every run that the engine
// copies or looks up at once.
void add_long_cases(std::vector<std::string> &cases, uint64_t seed, bool allow_nul) {
  for (size_t length : {4096, 16384, 65536})
    cases.push_back(long_mixed_argument(static_cast<uint32_t>(seed + length), length, allow_nul));
}

std::vector<std::string> make_cases(const LocaleCase &locale, uint64_t seed, size_t random_count,
                                    bool allow_nul) {
  std::vector<std::string> cases = adversarial_cases(locale);
  SeededRandom random(seed);
  for (size_t i = 0; i < random_count; ++i)
    cases.push_back(random_argument(random, locale, allow_nul));
  add_long_cases(cases, seed, allow_nul);
  return cases;
}

// Shift_JIS and GB18030 characters whose trailing byte is an ASCII special
// (@ [ \ ] ^ _ ` { | } ~), and sequences the decoder cannot complete.
std::vector<std::string> double_byte_characters(bool gb18030) {
  std::vector<std::string> characters;
  for (int lead : {0x81, 0x83, 0x95, 0xe0}) {
    for (int trail : {0x40, 0x5b, 0x5c, 0x5d, 0x5e, 0x5f, 0x60, 0x7b, 0x7c, 0x7d, 0x7e, 0x80, 0x9f})
      characters.push_back(hex_bytes({lead, trail}));
  }
  characters.push_back(hex_bytes({0x81}));
  characters.push_back(hex_bytes({0x81, 0x27}));
  if (gb18030) {
    characters.push_back(hex_bytes({0x81, 0x30, 0x81, 0x30}));
    characters.push_back(hex_bytes({0x81, 0x30}));
    characters.push_back(hex_bytes({0x81, 0x30, 0x81}));
    characters.push_back(hex_bytes({0xa1, 0xae}));
    characters.push_back(hex_bytes({0xfe, 0x5c}));
  } else {
    characters.push_back(hex_bytes({0xb1})); // half-width katakana
    characters.push_back(hex_bytes({0xfc, 0x5c}));
    characters.push_back(hex_bytes({0xa0}));
  }
  return characters;
}

const LocaleCase &locale_case(const std::string &name) {
  static const LocaleCase cases[] = {
      {"C", {}},
      {"en_US.UTF-8",
       {"\xc3\xa9", "\xe2\x80\x99", "\xe2\x80\x98", "\xc2\x85", "\xc2\xa0", "\xf0\x9f\x98\x80",
        "\xc3", "\xe2\x80", "\xed\xa0\x80", "\xef\xbb\xbf", "\xe2\x80\xae"}},
      {"ja_JP.SJIS", double_byte_characters(false)},
      {"zh_CN.GB18030", double_byte_characters(true)},
      {"fr_FR.ISO-8859-1", {"\xe9", "\xa0", "\xff", "\xad"}},
  };
  for (const LocaleCase &entry : cases)
    if (name == entry.name)
      return entry;
  static const LocaleCase none = {"", {}};
  return none;
}

class LocaleReadback : public testing::TestWithParam<const char *> {
protected:
  void SetUp() override {
    ASSERT_NE(setlocale(LC_ALL, GetParam()), nullptr)
        << "locale " << GetParam()
        << " is missing (LOCPATH=" << (getenv("LOCPATH") ? getenv("LOCPATH") : "") << ")";
  }
  void TearDown() override { setlocale(LC_ALL, "C"); }
};

std::string locale_test_name(const testing::TestParamInfo<const char *> &info) {
  return file_safe(info.param);
}

// ---- Shell -------------------------------------------------------------------

struct Shell {
  const char *name; // also its argv[0], by which busybox picks ash
  const char *path;
  bool reads_dollar_quotes;
};

const Shell bash_shell = {"bash", READBACK_BASH, true};
const Shell dash_shell = {"dash", READBACK_DASH, false};
const Shell more_shells[] = {
    {"zsh", READBACK_ZSH, true},     {"ksh93", READBACK_KSH93, true}, {"mksh", READBACK_MKSH, true},
    {"ash", READBACK_BUSYBOX, true}, {"posh", READBACK_POSH, false},
};

// For the test's parameter in GoogleTest's messages.
void PrintTo(const Shell &shell, std::ostream *out) { *out << shell.name; }

const Variant shell_variants[] = {
    {"STYLE_SHELL", STYLE_SHELL, 0, nullptr},
    {"STYLE_SHELL_ALWAYS", STYLE_SHELL_ALWAYS, 0, nullptr},
    {"STYLE_SHELL_ESCAPE", STYLE_SHELL_ESCAPE, 0, nullptr},
    {"STYLE_SHELL_ESCAPE_ALWAYS", STYLE_SHELL_ESCAPE_ALWAYS, 0, nullptr},
    {"STYLE_SHELL with extra bytes", STYLE_SHELL, QUOTE_ELIDE_NUL, ":,@%+a"},
    {"STYLE_SHELL_ESCAPE_ALWAYS with QUOTE_ELIDE_OUTER", STYLE_SHELL_ESCAPE_ALWAYS,
     QUOTE_ELIDE_OUTER, nullptr},
};

bool uses_dollar_quotes(const Variant &variant) {
  return (variant.style == STYLE_SHELL_ESCAPE || variant.style == STYLE_SHELL_ESCAPE_ALWAYS) &&
         (variant.flags & QUOTE_ELIDE_OUTER) == 0;
}

// True when arg ends in a sequence that the locale's decoder finds cut short.
bool ends_cut_short(const std::string &arg) {
  size_t i = 0;
  while (i < arg.size()) {
    mbstate_t state = {};
    size_t length = mbrtowc(nullptr, arg.data() + i, arg.size() - i, &state);
    if (length == static_cast<size_t>(-2))
      return true;
    i += (length == static_cast<size_t>(-1) || length == 0) ? 1 : length;
  }
  return false;
}

struct ShellWord {
  std::string arg;
  std::string quoted;
};

// Runs printf '%s\0' on all the words, one argument each, in one script:
// one printf, since some shells have none built in and would start one for
// every word. (printf without arguments would still print a NUL.)
ChildResult run_words(const Shell &shell, const std::vector<ShellWord> &words,
                      const std::string &script_name) {
  std::string script;
  if (!words.empty()) {
    script = "printf '%s\\0'";
    for (const ShellWord &word : words)
      script += " \\\n" + word.quoted;
    script += "\n";
  }
  std::string path = scratch_path(script_name);
  EXPECT_TRUE(write_file(path, script)) << path;
  ChildOptions options;
  options.setenv = {std::string("LC_ALL=") + setlocale(LC_ALL, nullptr)};
  return run_program(shell.path, {shell.name, path}, options);
}

std::string expected_output(const std::vector<ShellWord> &words) {
  std::string expected;
  for (const ShellWord &word : words)
    expected += word.arg + '\0';
  return expected;
}

// Checks one batch; when it disagrees, finds the words that fail alone.
void expect_shell_reads_back(const Shell &shell, const Variant &variant,
                             const std::vector<ShellWord> &words) {
  std::string batch_name =
      file_safe(std::string(shell.name) + "-" + setlocale(LC_ALL, nullptr) + "-" + variant.label) +
      ".sh";
  ChildResult batch = run_words(shell, words, batch_name);
  if (batch.exited && batch.status == 0 && batch.out == expected_output(words) && batch.err.empty())
    return;
  size_t failures = 0;
  for (const ShellWord &word : words) {
    ChildResult alone = run_words(shell, {word}, "single-" + batch_name);
    if (alone.exited && alone.status == 0 && alone.out == word.arg + '\0' && alone.err.empty())
      continue;
    if (!alone.out.empty() && alone.out.back() == '\0')
      alone.out.pop_back();
    if (++failures <= 12)
      ADD_FAILURE() << shell.name << " in " << setlocale(LC_ALL, nullptr) << ", " << variant.label
                    << "\n  argument " << describe(word.arg) << "\n  quoted   "
                    << describe(word.quoted) << "\n  read as  " << describe(alone.out)
                    << "\n  stderr   " << alone.err;
  }
  EXPECT_GT(failures, 0u) << shell.name << ": the batch " << scratch_path(batch_name)
                          << " failed but every word passes alone; stderr: " << batch.err;
  EXPECT_EQ(failures, 0u) << shell.name << " in " << setlocale(LC_ALL, nullptr) << ", "
                          << variant.label << ": " << failures << " of " << words.size()
                          << " words read back wrong";
}

class ShellReadback : public LocaleReadback {};

// Quotes every case in every variant that the shell reads and checks it.
void expect_cases_read_back(const Shell &shell, const std::vector<std::string> &cases,
                            bool with_dollar_quotes) {
  // bash misreads a quoted word that ends in a cut-short GB18030 sequence
  // (it takes the closing quote into the character); dash checks those.
  bool skip_cut_short =
      shell.path == bash_shell.path && strcmp(setlocale(LC_ALL, nullptr), "zh_CN.GB18030") == 0;
  for (const Variant &variant : shell_variants) {
    if (uses_dollar_quotes(variant) && !with_dollar_quotes)
      continue;
    std::vector<ShellWord> words;
    for (const std::string &arg : cases) {
      if (skip_cut_short && !uses_dollar_quotes(variant) && ends_cut_short(arg))
        continue;
      words.push_back({arg, render(arg, variant)});
    }
    expect_shell_reads_back(shell, variant, words);
  }
}

TEST_P(ShellReadback, BashReadsBackEveryShellStyle) {
  expect_cases_read_back(bash_shell, make_cases(locale_case(GetParam()), 0x5eed0001, 600, false),
                         true);
}

TEST_P(ShellReadback, DashReadsBackTheStylesWithoutDollarQuotes) {
  expect_cases_read_back(dash_shell, make_cases(locale_case(GetParam()), 0x5eed0002, 600, false),
                         false);
}

class MoreShellsReadback : public testing::TestWithParam<std::tuple<const char *, Shell>> {
protected:
  void SetUp() override {
    const char *locale = std::get<0>(GetParam());
    ASSERT_NE(setlocale(LC_ALL, locale), nullptr) << "locale " << locale << " is missing";
  }
  void TearDown() override { setlocale(LC_ALL, "C"); }
};

TEST_P(MoreShellsReadback, ReadsBackTheShellStylesItReads) {
  const char *locale = std::get<0>(GetParam());
  const Shell &shell = std::get<1>(GetParam());
  expect_cases_read_back(shell, make_cases(locale_case(locale), 0x5eed0005, 600, false),
                         shell.reads_dollar_quotes);
}

std::string shell_test_name(const testing::TestParamInfo<std::tuple<const char *, Shell>> &info) {
  return file_safe(std::string(std::get<1>(info.param).name) + "_" + std::get<0>(info.param));
}

INSTANTIATE_TEST_SUITE_P(LocalesAndShells, MoreShellsReadback,
                         testing::Combine(testing::Values("C", "en_US.UTF-8", "ja_JP.SJIS",
                                                          "zh_CN.GB18030"),
                                          testing::ValuesIn(more_shells)),
                         shell_test_name);

// Braces that bash would expand in a bare word: "{a,b}" is two words to it.
TEST_P(ShellReadback, BashDoesNotExpandBraces) {
  for (const Variant &variant : shell_variants) {
    std::vector<ShellWord> words;
    for (const char *arg : {"{a,b}", "a{b,c}d", "{1..3}", "x{,}", "{a,b}'"})
      words.push_back({arg, render(arg, variant)});
    expect_shell_reads_back(bash_shell, variant, words);
  }
}

// The C library reports the last three bytes [81-FE][30-39]X of a GB18030
// argument as a character cut short, whatever X is: an ASCII X such as ' ; |
// or a blank must still be quoted as itself.
TEST(ShellReadbackInGb18030, CutShortEndKeepsAsciiBytesQuoted) {
  ASSERT_NE(setlocale(LC_ALL, "zh_CN.GB18030"), nullptr);
  for (const Variant &variant : shell_variants) {
    if (uses_dollar_quotes(variant))
      continue;
    std::vector<ShellWord> words;
    for (const std::string &arg : {std::string("\x81"
                                               "0'"),
                                   std::string("\x81"
                                               "0;"),
                                   std::string("\x81"
                                               "0 "),
                                   std::string("\x81"
                                               "0|"),
                                   std::string("a\x81"
                                               "0*"),
                                   std::string("\x81"
                                               "0\\")})
      words.push_back({arg, render(arg, variant)});
    expect_shell_reads_back(dash_shell, variant, words);
  }
  setlocale(LC_ALL, "C");
}

INSTANTIATE_TEST_SUITE_P(Locales, ShellReadback,
                         testing::Values("C", "en_US.UTF-8", "ja_JP.SJIS", "zh_CN.GB18030"),
                         locale_test_name);

// ---- C -----------------------------------------------------------------------

const Variant c_variants[] = {
    {"STYLE_C", STYLE_C, 0, nullptr},
    {"STYLE_C_MAYBE", STYLE_C_MAYBE, 0, nullptr},
    {"STYLE_C with QUOTE_ELIDE_OUTER", STYLE_C, QUOTE_ELIDE_OUTER | QUOTE_ELIDE_NUL, nullptr},
    {"STYLE_C with C's own escapes as extra bytes", STYLE_C, 0, "'?\"\\"},
    {"STYLE_C with QUOTE_SPLIT_TRIGRAPHS", STYLE_C, QUOTE_SPLIT_TRIGRAPHS, nullptr},
    {"STYLE_C_MAYBE with QUOTE_SPLIT_TRIGRAPHS", STYLE_C_MAYBE, QUOTE_SPLIT_TRIGRAPHS, nullptr},
    {"STYLE_C with QUOTE_SPLIT_TRIGRAPHS and extra bytes", STYLE_C, QUOTE_SPLIT_TRIGRAPHS, "'?"},
};

// Each "?\?x" is two question marks and x: the start of a C trigraph.
const char *const trigraph_pieces[] = {"??",   "?",    "?\?(", "?\?)", "?\?/", "?\?'", "?\?=",
                                       "?\?!", "?\?<", "?\?>", "?\?-", "???",  "0",    "7"};

struct Literal {
  const Variant *variant;
  std::string arg;
  std::string quoted;
};

// Compiles the literals into one program that writes each back with its
// length, runs it, and compares.
void expect_compiler_reads_back(const std::vector<Literal> &literals, const std::string &name,
                                const std::vector<std::string> &compiler_flags) {
  std::string source = "#include <stdio.h>\n"
                       "struct entry { const char *text; unsigned size; };\n"
                       "#define ENTRY(literal) { literal, sizeof literal - 1 }\n"
                       "static const struct entry entries[] = {\n";
  for (const Literal &literal : literals)
    source += "ENTRY(" + literal.quoted + "),\n";
  source += "};\n"
            "int main(void) {\n"
            "  for (unsigned i = 0; i < sizeof entries / sizeof entries[0]; ++i) {\n"
            "    fwrite(&entries[i].size, sizeof entries[i].size, 1, stdout);\n"
            "    fwrite(entries[i].text, 1, entries[i].size, stdout);\n"
            "  }\n"
            "  return 0;\n"
            "}\n";
  std::string source_path = scratch_path(name + ".c");
  std::string program_path = scratch_path(name);
  ASSERT_TRUE(write_file(source_path, source)) << source_path;
  std::vector<std::string> command = {"cc", "-m32", "-w"};
  command.insert(command.end(), compiler_flags.begin(), compiler_flags.end());
  command.insert(command.end(), {"-o", program_path, source_path});
  ChildResult compiled = run_program(READBACK_C_COMPILER, command);
  ASSERT_TRUE(compiled.exited && compiled.status == 0)
      << "compiling " << source_path << " failed:\n"
      << compiled.err;
  ChildResult run = run_program(program_path, {program_path});
  ASSERT_TRUE(run.exited && run.status == 0) << program_path;

  size_t offset = 0;
  for (const Literal &literal : literals) {
    uint32_t size = 0;
    ASSERT_LE(offset + sizeof size, run.out.size())
        << "output of " << program_path << " ends early";
    memcpy(&size, run.out.data() + offset, sizeof size);
    offset += sizeof size;
    ASSERT_LE(offset + size, run.out.size()) << "output of " << program_path << " ends early";
    std::string read_back = run.out.substr(offset, size);
    offset += size;
    EXPECT_EQ(read_back, literal.arg)
        << literal.variant->label << " in " << setlocale(LC_ALL, nullptr) << "\n  argument "
        << describe(literal.arg) << "\n  literal  " << describe(literal.quoted) << "\n  read as  "
        << describe(read_back) << "\n  source   " << source_path;
  }
}

bool splits_trigraphs(const Variant &variant) {
  return (variant.flags & QUOTE_SPLIT_TRIGRAPHS) != 0;
}

// Renders every case in the chosen variants. A STYLE_C_MAYBE result left bare
// is no literal: it must be the argument itself.
std::vector<Literal> c_literals(const char *locale, bool trigraphs_only, uint64_t seed) {
  std::vector<std::string> cases = make_cases(locale_case(locale), seed, 500, true);
  SeededRandom random(seed ^ 0x7319);
  for (int i = 0; i < 150; ++i) {
    std::string arg;
    for (uint32_t pieces = random.below(6); pieces > 0; --pieces)
      arg += random.pick(trigraph_pieces);
    if (random.below(3) == 0)
      arg.insert(random.below(arg.size() + 1), 1, '\0');
    cases.push_back(arg);
  }
  add_long_cases(cases, seed, true);
  cases.push_back(std::string("\0", 1));
  cases.push_back(std::string("x\0001", 3));
  cases.push_back(std::string("\0\0"
                              "0",
                              3));

  std::vector<Literal> literals;
  for (const Variant &variant : c_variants) {
    if (trigraphs_only && !splits_trigraphs(variant))
      continue;
    for (const std::string &arg : cases) {
      std::string quoted = render(arg, variant);
      if (quoted.empty() || quoted[0] != '"') {
        EXPECT_EQ(quoted, arg) << variant.label << ": a bare result must be the argument";
        continue;
      }
      literals.push_back({&variant, arg, quoted});
    }
  }
  return literals;
}

// The compiler reads the locale's bytes as the source's character set.
std::vector<std::string> charset_flags() {
  if (strcmp(setlocale(LC_ALL, nullptr), "fr_FR.ISO-8859-1") == 0)
    return {"-finput-charset=ISO-8859-1", "-fexec-charset=ISO-8859-1"};
  return {};
}

class CReadback : public LocaleReadback {};

TEST_P(CReadback, CompilerWithoutTrigraphsReadsBackCStyles) {
  std::vector<std::string> flags = charset_flags();
  flags.push_back("-std=gnu17");
  expect_compiler_reads_back(c_literals(GetParam(), false, 0x5eed0003),
                             "literals-" + file_safe(GetParam()), flags);
}

TEST_P(CReadback, CompilerWithTrigraphsReadsBackSplitTrigraphs) {
  std::vector<std::string> flags = charset_flags();
  flags.push_back("-std=gnu17");
  flags.push_back("-trigraphs");
  expect_compiler_reads_back(c_literals(GetParam(), true, 0x5eed0004),
                             "trigraph-literals-" + file_safe(GetParam()), flags);
}

INSTANTIATE_TEST_SUITE_P(Locales, CReadback,
                         testing::Values("C", "en_US.UTF-8", "fr_FR.ISO-8859-1"), locale_test_name);

// ---- Characters that hide a byte --------------------------------------------

// JOHAB characters whose trailing byte is ; > ? or another byte that a shell
// reading bytes acts on: bare, "\xD9;id" would run id. Each shell reads
// them back in a JOHAB locale.
TEST(HiddenBytesReadback, JohabTrailingSpecialsThroughTheShells) {
  ASSERT_NE(setlocale(LC_ALL, "ko_KR.JOHAB"), nullptr) << "locale ko_KR.JOHAB is missing";
  const std::vector<std::string> cases = {
      "\xD9;id",         "\xD9>x",       "\xD9?",   "a\xD9?b", "\xD9<x",           "\xD9=",
      "\xD9;id'",        "it's \xD9;id", "\xD9\\n", "\xD9|x",  "\xD9\x3B\xD9\x3E", "x\xD9\x3F*",
      "\xE0\x31\xD9\x3B"};
  std::vector<Shell> shells = {bash_shell, dash_shell};
  shells.insert(shells.end(), std::begin(more_shells), std::end(more_shells));
  for (const Shell &shell : shells)
    expect_cases_read_back(shell, cases, shell.reads_dollar_quotes);
  setlocale(LC_ALL, "C");
}

// A printable character whose trailing byte is a backslash (TCVN5712-1 reads
// A1 5C as one, Shift_JIS 95 5C is one): a compiler reads the literal's bytes
// one by one, and must not take that backslash for the start of an escape.
TEST(HiddenBytesReadback, TrailingBackslashThroughTheCompiler) {
  for (const char *locale : {"vi_VN.TCVN", "ja_JP.SJIS"}) {
    ASSERT_NE(setlocale(LC_ALL, locale), nullptr) << "locale " << locale << " is missing";
    std::vector<Literal> literals;
    for (const Variant &variant : c_variants)
      for (const std::string &arg : {std::string("\xA1\x5C\x6E"), std::string("\x95\x5C\x6E"),
                                     std::string("\x95\x5C"), std::string("x\xA1\x5C\"")}) {
        std::string quoted = render(arg, variant);
        if (!quoted.empty() && quoted[0] == '"')
          literals.push_back({&variant, arg, quoted});
        else
          EXPECT_EQ(quoted, arg) << variant.label << ": a bare result must be the argument";
      }
    expect_compiler_reads_back(literals, "hidden-" + file_safe(locale), {"-std=gnu17"});
  }
  setlocale(LC_ALL, "C");
}

} // namespace
