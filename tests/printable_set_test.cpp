// The printability sets against iswprint itself, for every character from 0
// to 10FFFF: in each UTF-8 locale, across changes of the global locale in one
// process (the "C" locale, whose answers differ, among them), for a thread's
// own locale, and from two threads in two locales at once.
#include "mbdecode_internal.h"

#include <clocale>
#include <cstdio>
#include <cwctype>
#include <locale.h>
#include <pthread.h>
#include <sched.h>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr char32_t character_limit = 0x110000;

// The characters whose answers differ from iswprint's in the calling thread's
// locale, counted, with the first of them.
struct Disagreement {
  unsigned count = 0;
  char32_t first = 0;
};

Disagreement compare_with_iswprint(PrintableSet &set) {
  Disagreement found;
  for (char32_t c = 0; c < character_limit; ++c) {
    if (set_holds_printable(set, c) == (iswprint(static_cast<wint_t>(c)) != 0))
      continue;
    if (found.count++ == 0)
      found.first = c;
  }
  return found;
}

void expect_agreement(const char *locale) {
  PrintableSet *set = printable_set_of_current_locale();
  ASSERT_NE(set, nullptr) << locale;
  Disagreement found = compare_with_iswprint(*set);
  EXPECT_EQ(found.count, 0u) << locale << ", first at U+" << std::hex
                             << static_cast<unsigned>(found.first);
}

// A copy of the named locale for uselocale. Made from the global locale, as
// newlocale keeps blocks of its own that the leak checker reports.
locale_t copy_of_locale(const char *name) {
  if (setlocale(LC_ALL, name) == nullptr)
    return nullptr;
  locale_t copy = duplocale(LC_GLOBAL_LOCALE);
  setlocale(LC_ALL, "C");
  return copy;
}

class PrintableSetTest : public testing::Test {
protected:
  void TearDown() override { setlocale(LC_ALL, "C"); }

  static void use_locale(const char *name) {
    ASSERT_NE(setlocale(LC_ALL, name), nullptr) << "locale " << name << " is missing";
  }
};

TEST_F(PrintableSetTest, AgreesWithIswprintInEachUtf8Locale) {
  for (const char *locale : {"C.UTF-8", "en_US.UTF-8"}) {
    use_locale(locale);
    expect_agreement(locale);
    // Once every page is found, the answers are the same again.
    expect_agreement(locale);
  }
}

TEST_F(PrintableSetTest, FollowsTheGlobalLocaleAcrossChanges) {
  const char *const sequence[] = {"C.UTF-8", "en_US.UTF-8", "C", "C.UTF-8", "de_DE.UTF-8", "C"};
  for (const char *locale : sequence) {
    use_locale(locale);
    expect_agreement(locale);
  }
  // Each locale keeps its own set; going back finds it again.
  use_locale("C.UTF-8");
  PrintableSet *utf8 = printable_set_of_current_locale();
  use_locale("C");
  PrintableSet *ascii = printable_set_of_current_locale();
  EXPECT_NE(utf8, ascii);
  use_locale("C.UTF-8");
  EXPECT_EQ(printable_set_of_current_locale(), utf8);
}

TEST_F(PrintableSetTest, FollowsAThreadsOwnLocale) {
  locale_t own = copy_of_locale("en_US.UTF-8");
  ASSERT_NE(own, nullptr);
  locale_t previous = uselocale(own);
  expect_agreement("en_US.UTF-8 through uselocale");
  PrintableSet *utf8 = printable_set_of_current_locale();
  uselocale(previous);
  EXPECT_NE(printable_set_of_current_locale(), utf8);
  expect_agreement("C after uselocale");
  freelocale(own);
}

// Past the sets, iswprint answers: a locale without a set gets null.
TEST_F(PrintableSetTest, LocalesBeyondTheSetsGetNone) {
  const char *const locales[] = {"C",           "C.UTF-8",          "en_US.UTF-8",
                                 "de_DE.UTF-8", "fr_FR.ISO-8859-1", "zh_CN.GB18030"};
  int with_set = 0;
  for (const char *locale : locales) {
    use_locale(locale);
    if (printable_set_of_current_locale() != nullptr)
      ++with_set;
  }
  EXPECT_GE(with_set, 2);
  EXPECT_LT(with_set, static_cast<int>(sizeof locales / sizeof locales[0]));
  use_locale("zh_CN.GB18030");
  EXPECT_EQ(printable_set_of_current_locale(), nullptr);
}

struct ThreadWork {
  const char *locale = nullptr;
  locale_t own = nullptr;
  Disagreement found;
  bool had_set = false;
};

// A thread that finds another claiming a set goes without one for the
// moment; a later look finds the set.
PrintableSet *set_after_any_claim() {
  for (int tries = 0; tries < 1000000; ++tries) {
    if (PrintableSet *set = printable_set_of_current_locale())
      return set;
    sched_yield();
  }
  return nullptr;
}

void *compare_in_own_locale(void *argument) {
  ThreadWork &work = *static_cast<ThreadWork *>(argument);
  uselocale(work.own);
  if (PrintableSet *set = set_after_any_claim()) {
    work.had_set = true;
    work.found = compare_with_iswprint(*set);
  }
  uselocale(LC_GLOBAL_LOCALE);
  return nullptr;
}

// Two threads in the same locale share its set and find its pages together;
// a third works in the "C" locale meanwhile.
TEST_F(PrintableSetTest, ThreadsShareSetsSafely) {
  const char *const locales[] = {"C.UTF-8", "C.UTF-8", "C"};
  ThreadWork work[3];
  for (int k = 0; k < 3; ++k) {
    work[k].locale = locales[k];
    ASSERT_NE(work[k].own = copy_of_locale(locales[k]), nullptr) << locales[k];
  }
  pthread_t threads[3];
  for (int k = 0; k < 3; ++k)
    ASSERT_EQ(pthread_create(&threads[k], nullptr, compare_in_own_locale, &work[k]), 0);
  for (pthread_t thread : threads)
    pthread_join(thread, nullptr);
  for (const ThreadWork &done : work) {
    freelocale(done.own);
    EXPECT_TRUE(done.had_set) << done.locale;
    EXPECT_EQ(done.found.count, 0u)
        << done.locale << ", first at U+" << std::hex << static_cast<unsigned>(done.found.first);
  }
}

// Threads that come to a locale at the same moment share one set: none may
// take a second one, which would leave a later locale without any.
struct ClaimWork {
  pthread_barrier_t *start = nullptr;
  PrintableSet *set = nullptr;
};

void *claim_after_the_others_start(void *argument) {
  ClaimWork &work = *static_cast<ClaimWork *>(argument);
  pthread_barrier_wait(work.start);
  work.set = printable_set_of_current_locale();
  return nullptr;
}

TEST_F(PrintableSetTest, ThreadsNewToALocaleTogetherShareOneSet) {
  use_locale("C.UTF-8");
  constexpr int thread_count = 8;
  pthread_barrier_t start;
  ASSERT_EQ(pthread_barrier_init(&start, nullptr, thread_count), 0);
  ClaimWork work[thread_count];
  pthread_t threads[thread_count];
  for (int k = 0; k < thread_count; ++k) {
    work[k].start = &start;
    ASSERT_EQ(pthread_create(&threads[k], nullptr, claim_after_the_others_start, &work[k]), 0);
  }
  for (pthread_t thread : threads)
    pthread_join(thread, nullptr);
  pthread_barrier_destroy(&start);
  // Those that found the claim taken went without a set, and did not wait.
  PrintableSet *shared = printable_set_of_current_locale();
  ASSERT_NE(shared, nullptr);
  for (const ClaimWork &done : work)
    EXPECT_TRUE(done.set == nullptr || done.set == shared);
}

} // namespace
