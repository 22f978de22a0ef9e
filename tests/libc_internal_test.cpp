// The accesses to the C library's internals: the objects found by lookup are
// the C library's own, a lookup that finds nothing ends the process with a
// message, the character-class table says what isprint says, the thread's
// class table follows a global locale changed by another thread, and only
// the writing end of a pipe without readers counts as one.
#include "libc_internal.h"

#include <cctype>
#include <clocale>
#include <csignal>
#include <pthread.h>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "process.h"
#include "stdstreams.h"

namespace {

TEST(LibcObjects, LookupsFindTheCLibrarysOwnObjects) {
  EXPECT_EQ(standard_output(), stdout);
  EXPECT_EQ(standard_error(), stderr);
  EXPECT_EQ(&libc_internals::invocation_name(), &program_invocation_name);
  EXPECT_EQ(&libc_internals::invocation_short_name(), &program_invocation_short_name);
}

TEST(LibcObjects, StreamsAreReadAtEachCall) {
  ChildResult result = run_in_child([] {
    FILE *saved = stdout;
    stdout = stderr;
    bool followed = standard_output() == stderr;
    stdout = saved;
    fputs(followed ? "followed" : "stale", stdout);
  });
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.out, "followed");
}

TEST(LibcObjects, LookupThatFindsNothingEndsTheProcessWithAMessage) {
  ChildResult result = run_in_child([] {
    static int *cache;
    libc_internals::variable(cache, "stavel_no_such_variable");
    fputs("returned", stdout);
  });
  ASSERT_FALSE(result.exited);
  EXPECT_EQ(result.signal, SIGABRT);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "cannot find the C library's variable stavel_no_such_variable\n");
}

TEST(CharacterClassTable, PrintableBitIsWhatIsprintSays) {
  for (const char *locale : {"C", "fr_FR.ISO-8859-1", "en_US.UTF-8"}) {
    ASSERT_NE(setlocale(LC_ALL, locale), nullptr) << "locale " << locale << " is missing";
    const unsigned short *table = libc_internals::character_class_table();
    for (int byte = 0; byte < 256; ++byte)
      EXPECT_EQ((table[byte] & libc_internals::printable_class) != 0, isprint(byte) != 0)
          << "byte " << byte << " in " << locale;
  }
  setlocale(LC_ALL, "C");
}

void *set_global_utf8_locale(void *) {
  setlocale(LC_ALL, "en_US.UTF-8");
  return nullptr;
}

// The table that keys mbdecode's printability sets must change in a thread
// that stays in the global locale when another thread changes that locale.
TEST(ThreadClassTable, FollowsAnotherThreadsSetlocale) {
  ASSERT_NE(setlocale(LC_ALL, "C"), nullptr);
  const void *before = libc_internals::thread_class_table();
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, nullptr, set_global_utf8_locale, nullptr), 0);
  pthread_join(thread, nullptr);
  const char *now = setlocale(LC_CTYPE, nullptr);
  ASSERT_STREQ(now, "en_US.UTF-8") << "locale en_US.UTF-8 is missing";
  EXPECT_NE(libc_internals::thread_class_table(), before);
  setlocale(LC_ALL, "C");
}

TEST(PipeWithoutReaders, OnlyTheWritingEndOfAPipeWithoutReadersCounts) {
  int read[2], unread[2], unwritten[2];
  ASSERT_EQ(pipe(read), 0);
  ASSERT_EQ(pipe(unread), 0);
  ASSERT_EQ(pipe(unwritten), 0);
  close(unread[0]);
  close(unwritten[1]);
  FILE *file = temporary_file();
  ASSERT_NE(file, nullptr);
  int not_open = dup(read[0]);
  close(not_open);
  const struct {
    const char *name;
    int descriptor;
    bool expected;
  } cases[] = {
      {"regular file", fileno(file), false},
      {"writing end of a pipe that is read", read[1], false},
      {"reading end of a pipe", read[0], false},
      {"reading end of a pipe without writers", unwritten[0], false},
      {"descriptor that is not open", not_open, false},
      {"writing end of a pipe without readers", unread[1], true},
  };
  for (const auto &test : cases)
    EXPECT_EQ(libc_internals::is_pipe_without_readers(test.descriptor), test.expected) << test.name;
  for (int descriptor : {read[0], read[1], unread[1], unwritten[0]})
    close(descriptor);
  fclose(file);
}

} // namespace
