// What the library keeps per locale (the printability sets, the decoder's
// kept answers, the locale styles' marks) held to the plain reference where
// the locale is hard to tell: two compiled locales of one name, one after
// the other and both at once; the global locale switched by setlocale while
// threads quote; a fork while a thread claims a set; and a thread whose own
// locale (uselocale) is not the process's. Each case runs in a child process
// of its own, which starts with nothing kept and ends within a bounded time.
#include "mbdecode_internal.h"
#include "quoting.h"

#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <locale.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/reference_quoting.h"

namespace {

namespace fs = std::filesystem;

std::string quoted(const std::string &arg, QuoteStyle style) {
  size_t length =
      render_quoted(nullptr, 0, arg.data(), arg.size(), style, 0, nullptr, nullptr, nullptr);
  std::string result(length + 1, '\0');
  render_quoted(result.data(), result.size(), arg.data(), arg.size(), style, 0, nullptr, nullptr,
                nullptr);
  result.resize(length);
  return result;
}

std::string hex(const std::string &bytes) {
  std::string out;
  char piece[4];
  for (unsigned char byte : bytes) {
    snprintf(piece, sizeof piece, "%s%02X", out.empty() ? "" : " ", byte);
    out += piece;
  }
  return out;
}

// A child's findings: each line names a fault; none is a pass.
void report(const char *format, const std::string &detail) { printf(format, detail.c_str()); }

// The arguments that show a cache of another locale: every pair of bytes
// from 81 up and every lone byte from 80 up (each followed by a backslash
// and an n, which a lead byte must not swallow), in STYLE_C, whose output
// depends on each character's reading and printability; and "a" in
// STYLE_LOCALE, for the marks.
unsigned check_against_reference(const char *where) {
  unsigned faults = 0;
  auto check = [&](const std::string &arg, QuoteStyle style) {
    std::string engine = quoted(arg, style);
    std::string reference =
        reference_quoted(arg.data(), arg.size(), style, 0, nullptr, nullptr, nullptr);
    if (engine != reference && faults++ == 0)
      report("%s\n", std::string(where) + ": " + hex(arg) + " gives " + hex(engine) +
                         ", the reference " + hex(reference));
  };
  for (unsigned lead = 0x80; lead < 0x100; ++lead) {
    std::string alone(1, static_cast<char>(lead));
    check(alone + "\\n", STYLE_C);
    for (unsigned second = 0x30; second < 0x100; ++second)
      check(alone + static_cast<char>(second) + "\\n", STYLE_C);
  }
  check("a", STYLE_LOCALE);
  check("a", STYLE_CLOCALE);
  return faults;
}

// Ends the child with its findings flushed; _exit spares it the leak check
// of the locales that newlocale keeps.
[[noreturn]] void end_child() {
  fflush(stdout);
  _exit(0);
}

void expect_clean_child(const std::function<void()> &body, unsigned seconds = 60) {
  ChildResult result = run_in_child([&] {
    alarm(seconds);
    body();
    end_child();
  });
  EXPECT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.out;
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

// The locale called name, compiled under the twin directory.
locale_t load_twin(const char *directory, const char *name) {
  std::string path = std::string(TWIN_LOCALE_DIR) + "/" + directory;
  setenv("LOCPATH", path.c_str(), 1);
  locale_t loaded = newlocale(LC_ALL_MASK, name, nullptr);
  setenv("LOCPATH", TEST_LOCALE_DIR, 1);
  if (loaded == nullptr)
    report("no locale %s\n", path + "/" + name);
  return loaded;
}

struct TwinPair {
  const char *name;
  const char *first_directory, *second_directory;
};

const TwinPair twin_pairs[] = {
    {"xx_XX", "sjis", "eucjp"},   // Shift_JIS and EUC-JP: the kept answers differ
    {"yy_YY", "utf8", "gb18030"}, // UTF-8 and GB18030: the marks differ
};

class TwinLocales : public testing::TestWithParam<TwinPair> {};

// The process's locale is another multibyte one, which reads every byte as
// the twins do. The first twin is freed before the second is loaded, so that
// the C library may map the second where the first was.
TEST_P(TwinLocales, LoadedOneAfterTheOther) {
  const TwinPair &pair = GetParam();
  expect_clean_child([&] {
    setlocale(LC_ALL, "en_US.UTF-8");
    for (const char *directory : {pair.first_directory, pair.second_directory}) {
      locale_t loaded = load_twin(directory, pair.name);
      if (loaded == nullptr)
        return;
      uselocale(loaded);
      check_against_reference(directory);
      uselocale(LC_GLOBAL_LOCALE);
      freelocale(loaded);
    }
  });
}

TEST_P(TwinLocales, LoadedBothAtOnce) {
  const TwinPair &pair = GetParam();
  expect_clean_child([&] {
    setlocale(LC_ALL, "en_US.UTF-8");
    locale_t first = load_twin(pair.first_directory, pair.name);
    locale_t second = load_twin(pair.second_directory, pair.name);
    if (first == nullptr || second == nullptr)
      return;
    for (int round = 0; round < 2; ++round) {
      uselocale(first);
      check_against_reference(pair.first_directory);
      uselocale(second);
      check_against_reference(pair.second_directory);
    }
    uselocale(LC_GLOBAL_LOCALE);
  });
}

// The compiled locale replaced on disk under one LOCPATH between the loads:
// the second load reads the other character set's files from the same path.
TEST_P(TwinLocales, ReplacedOnDiskBetweenLoads) {
  const TwinPair &pair = GetParam();
  expect_clean_child([&] {
    setlocale(LC_ALL, "en_US.UTF-8");
    std::string pattern = temporary_pattern("locale-caches");
    if (mkdtemp(pattern.data()) == nullptr)
      return report("%s\n", "no temporary directory");
    fs::path installed = fs::path(pattern) / pair.name;
    for (const char *directory : {pair.first_directory, pair.second_directory}) {
      fs::remove_all(installed);
      fs::copy(fs::path(TWIN_LOCALE_DIR) / directory / pair.name, installed,
               fs::copy_options::recursive);
      setenv("LOCPATH", pattern.c_str(), 1);
      locale_t loaded = newlocale(LC_ALL_MASK, pair.name, nullptr);
      setenv("LOCPATH", TEST_LOCALE_DIR, 1);
      if (loaded == nullptr)
        return report("no locale %s\n", installed.string());
      uselocale(loaded);
      check_against_reference(directory);
      uselocale(LC_GLOBAL_LOCALE);
      freelocale(loaded);
    }
    fs::remove_all(pattern);
  });
}

INSTANTIATE_TEST_SUITE_P(Pairs, TwinLocales, testing::ValuesIn(twin_pairs),
                         [](const testing::TestParamInfo<TwinPair> &info) {
                           return std::string(info.param.first_directory) + "_" +
                                  info.param.second_directory;
                         });

// ---- setlocale while threads quote ------------------------------------------

constexpr const char *switched_locales[] = {"zh_CN.GB18030", "zh_TW.BIG5", "ja_JP.SJIS",
                                            "ja_JP.EUC-JP"};

std::atomic<bool> keep_quoting;

// Short texts of random bytes from 80 up among ASCII, so that the threads
// find many rows and pages while the locale changes under them.
void *quote_while_switched(void *argument) {
  unsigned seed = static_cast<unsigned>(reinterpret_cast<uintptr_t>(argument));
  char text[16];
  char out[128];
  while (keep_quoting.load(std::memory_order_relaxed)) {
    for (char &byte : text) {
      seed = seed * 1103515245u + 12345u;
      unsigned value = seed >> 16;
      byte = static_cast<char>(value & 0x100 ? 'a' + value % 26 : 0x80 | (value & 0x7F));
    }
    render_quoted(out, sizeof out, text, sizeof text, STYLE_C, 0, nullptr, nullptr, nullptr);
  }
  return nullptr;
}

// The printability set against iswprint, for every character that it keeps.
void check_set(const char *locale) {
  PrintableSet *set = printable_set_of_current_locale();
  if (set == nullptr)
    return;
  for (char32_t c = 0; c < printable_sets::kept_below; ++c)
    if (set_holds_printable(*set, c) != (iswprint(static_cast<wint_t>(c)) != 0)) {
      report("%s\n", std::string(locale) + ": the set is wrong at U+" + std::to_string(c));
      return;
    }
}

double seconds_since(const timespec &begin) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec - begin.tv_sec) + (now.tv_nsec - begin.tv_nsec) / 1e9;
}

// Most rows and pages are found in the first moments of a process, so the
// switching runs in a few fresh processes rather than one long one. Not
// under the sanitizers: setlocale frees the global locale's previous name,
// which the other threads' passes may be reading at that moment (every
// query of a name does), and the address sanitizer stops the process there.
TEST(LocaleCaches, SetlocaleUnderSixteenThreadsLeavesNoWrongAnswer) {
#ifdef VELL_SANITIZE
  GTEST_SKIP() << "setlocale frees the name that the other threads read";
#endif
  for (int round = 0; round < 3; ++round)
    expect_clean_child([] {
      constexpr int thread_count = 16;
      pthread_t threads[thread_count];
      keep_quoting = true;
      setlocale(LC_ALL, switched_locales[0]);
      for (int k = 0; k < thread_count; ++k)
        pthread_create(&threads[k], nullptr, quote_while_switched,
                       reinterpret_cast<void *>(static_cast<uintptr_t>(k + 1)));
      timespec begin;
      clock_gettime(CLOCK_MONOTONIC, &begin);
      for (unsigned switches = 0; seconds_since(begin) < 0.6; ++switches)
        setlocale(LC_ALL, switched_locales[switches % 4]);
      keep_quoting = false;
      for (pthread_t thread : threads)
        pthread_join(thread, nullptr);
      for (const char *locale : switched_locales) {
        setlocale(LC_ALL, locale);
        check_against_reference(locale);
        check_set(locale);
      }
    });
}

// ---- Fork --------------------------------------------------------------------

// A child forked while a thread of its parent was claiming a set: the claim
// is never given back there, and the child goes on without waiting, takes
// it over and gets a set.
TEST(LocaleCaches, ChildOfAForkDuringAClaimQuotesAndGetsASet) {
  expect_clean_child([] {
    printable_sets::claim_holder.store(getpid());
    setlocale(LC_ALL, "zh_TW.BIG5");
    // The parent's own passes meanwhile go without a set.
    if (printable_set_of_current_locale() != nullptr)
      report("%s\n", "a set was claimed while the claim was held");
    check_against_reference("zh_TW.BIG5 beside a claim");
    ChildResult child = run_in_child([] {
      alarm(5);
      check_against_reference("zh_TW.BIG5 after the fork");
      if (printable_set_of_current_locale() == nullptr)
        report("%s\n", "the child got no set");
      end_child();
    });
    if (!child.exited || child.status != 0)
      report("%s\n", "the child did not finish: signal " + std::to_string(child.signal));
    printf("%s", child.out.c_str());
    printable_sets::claim_holder.store(0);
  });
}

// The same where it happens by itself: threads that quote in more locales
// than there are sets while the process forks, the children quoting once.
std::atomic<bool> keep_claiming;
std::atomic<int> threads_quoting;

void quote_a_little() {
  char out[64];
  render_quoted(out, sizeof out, "\xA4\xA4 \xE9\x5C", SIZE_MAX, STYLE_C, 0, nullptr, nullptr,
                nullptr);
}

void *quote_in_own_locale(void *argument) {
  uselocale(static_cast<locale_t>(argument));
  quote_a_little();
  ++threads_quoting;
  while (keep_claiming.load(std::memory_order_relaxed))
    quote_a_little();
  return nullptr;
}

TEST(LocaleCaches, ChildrenOfForksAmongQuotingThreadsFinish) {
  expect_clean_child([] {
    const char *const locales[] = {"C.UTF-8",    "en_US.UTF-8",  "de_DE.UTF-8", "zh_CN.GB18030",
                                   "ja_JP.SJIS", "ja_JP.EUC-JP", "zh_TW.BIG5"};
    constexpr int thread_count = 8;
    locale_t own[thread_count];
    pthread_t threads[thread_count];
    // A locale that none of the threads uses, for the children.
    locale_t for_children = load_twin("sjis", "xx_XX");
    if (for_children == nullptr)
      return;
    // The C library loads a locale's converter on its first use, under a
    // lock of its own that a child forked meanwhile would wait for: each
    // locale is used once before the forks, the children's without the
    // library, which would give it a set.
    uselocale(for_children);
    wchar_t decoded;
    mbstate_t state{};
    mbrtowc(&decoded, "\xA1", 1, &state);
    uselocale(LC_GLOBAL_LOCALE);
    keep_claiming = true;
    for (int k = 0; k < thread_count; ++k) {
      own[k] = newlocale(LC_ALL_MASK, locales[k % 7], nullptr);
      pthread_create(&threads[k], nullptr, quote_in_own_locale, own[k]);
    }
    while (threads_quoting.load() < thread_count)
      sched_yield();
    for (int fork_count = 0; fork_count < 8; ++fork_count) {
      pid_t child = fork();
      if (child == 0) {
        alarm(5);
        uselocale(for_children);
        char out[64];
        render_quoted(out, sizeof out, "\xA1\x0A", SIZE_MAX, STYLE_C, 0, nullptr, nullptr, nullptr);
        _exit(0);
      }
      int status = 0;
      waitpid(child, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        report("%s\n", "a child did not finish: status " + std::to_string(status));
    }
    keep_claiming = false;
    for (pthread_t thread : threads)
      pthread_join(thread, nullptr);
  });
}

// ---- A thread's own locale ---------------------------------------------------

struct OwnLocaleCase {
  const char *thread_locale;
  const char *process_locale;
  const char *arg;
};

// Lead bytes before a newline or a backslash: read as the multibyte locale
// reads them, they must be escaped, not left raw before a byte that a
// reader would join to them. And the "C" locale in a thread of a Big5
// process, where every byte is a character of its own.
const OwnLocaleCase own_locale_cases[] = {
    {"zh_TW.BIG5", "C", "\xA1\n"},    {"ja_JP.SJIS", "C", "\xE9\n"},
    {"zh_CN.GB18030", "C", "\xA1\n"}, {"zh_TW.BIG5", "C", "\xA1\\"},
    {"C", "zh_TW.BIG5", "\xA1\n"},    {"C", "zh_TW.BIG5", "\xA4\xA4\xFF"},
};

// What each style gives with the locale as the thread's own is what it gives
// with the locale as the process's.
TEST(LocaleCaches, AThreadsOwnLocaleReadsAsTheProcessLocale) {
  expect_clean_child([] {
    const QuoteStyle styles[] = {STYLE_C, STYLE_ESCAPE, STYLE_SHELL_ESCAPE, STYLE_LOCALE};
    for (const OwnLocaleCase &c : own_locale_cases) {
      setlocale(LC_ALL, c.thread_locale);
      std::string expected[4];
      for (int k = 0; k < 4; ++k)
        expected[k] = quoted(c.arg, styles[k]);
      locale_t own = newlocale(LC_ALL_MASK, c.thread_locale, nullptr);
      setlocale(LC_ALL, c.process_locale);
      uselocale(own);
      for (int k = 0; k < 4; ++k) {
        std::string got = quoted(c.arg, styles[k]);
        if (got != expected[k])
          report("%s\n", std::string(c.thread_locale) + " in a " + c.process_locale + " process: " +
                             hex(c.arg) + " gives " + hex(got) + ", not " + hex(expected[k]));
      }
      uselocale(LC_GLOBAL_LOCALE);
      freelocale(own);
    }
  });
}

} // namespace
