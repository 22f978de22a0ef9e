// The one place where the support library goes past the C library's
// documented interface. Each access below trades a detail of the C library's
// build for start-up time or speed, says why, and is checked:
//
//  - The five data objects that the library uses (stdout, stderr, the two
//    program-name variables and environ) are found by a lookup on their
//    first use instead of a load-time relocation. The dynamic linker looks
//    up every data object that an executable imports before main runs,
//    whether the run then uses it or not; vell without arguments uses none
//    of them, and those lookups were the largest part of its start-up
//    beyond that of an empty program.
//    The build contract test checks that the command imports no data object.
//  - fcntl is bound to its first symbol version (see below); the build
//    contract test checks the binding.
//  - The quoting engine reads the character-class table behind isprint.
//  - The printability sets of mbdecode know a locale's LC_CTYPE data by the
//    address of that table as nl_langinfo gives it (_NL_CTYPE_CLASS).
//  - The kept quotation marks follow the count of catalogue changes that the
//    C library keeps for such caches (_nl_msg_cat_cntr), found by a lookup.
//  - The kept LANGUAGE entry of those caches is found again by its place
//    in environ, which holds because of how the C library's setenv, putenv
//    and unsetenv change the array (see language_is_as_recorded).
//  - mblen, which tells whether an encoding has shift states, is found by a
//    lookup too: the decoder's kept answers ask it once for each locale, and
//    an import would cost every start of the command its binding.
//  - So are vsnprintf (fortified) and fputws, which only a diagnostic on a wide-oriented
//    stream needs, poll, which only the exit check of a standard output
//    with an earlier error needs, and getpid, which the printability sets ask
//    when they claim one.
//
// Private to the library's sources and their tests: the programs of the
// package reach the standard streams through stdstreams.h.
#ifndef STAVEL_LIBC_INTERNAL_H
#define STAVEL_LIBC_INTERNAL_H

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctype.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>
#include <wchar.h>

#if defined(__i386__)
// F_GETFL means the same to every version of fcntl. Binding the first one
// spares each start of a program the check of a newer symbol version that
// nothing else it imports needs. A source that includes this header and never
// calls fcntl leaves no trace of the directive.
__asm__(".symver fcntl,fcntl@GLIBC_2.0");
#endif

namespace libc_internals {

// A C library without one of the objects that every C library has cannot be
// reported on through stdio (the missing object may be stderr itself), so
// the message goes straight to descriptor 2 before the process ends. write
// is looked up here as well: imported, it would cost every start a
// relocation for a message that no working system ever prints.
[[noreturn, gnu::cold, gnu::noinline]] inline void report_missing_object(const char *name) {
  using WriteFunction = ssize_t (*)(int, const void *, size_t);
  auto write_to = reinterpret_cast<WriteFunction>(dlsym(RTLD_DEFAULT, "write"));
  constexpr char prefix[] = "cannot find the C library's variable ";
  if (write_to != nullptr && write_to(STDERR_FILENO, prefix, sizeof prefix - 1) >= 0 &&
      write_to(STDERR_FILENO, name, strlen(name)) >= 0)
    write_to(STDERR_FILENO, "\n", 1);
  abort();
}

// The C library's variable called name; looked up once, then kept in cache.
// A lookup that finds nothing ends the process: the caller never gets a null
// reference.
template <typename Object> Object &variable(Object *&cache, const char *name) {
  if (cache == nullptr) {
    cache = static_cast<Object *>(dlsym(RTLD_DEFAULT, name));
    if (cache == nullptr)
      report_missing_object(name);
  }
  return *cache;
}

// The C library's function called name, looked up on its first use and kept;
// null in a C library without it. Threads that come to it together may each
// look it up; they find the same address.
template <typename Function> Function function(std::atomic<Function> &cache, const char *name) {
  Function found = cache.load(std::memory_order_relaxed);
  if (found == nullptr) {
    found = reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
    cache.store(found, std::memory_order_relaxed);
  }
  return found;
}

// The values are read at each call, so a program that reassigns stdout or
// stderr is followed.
inline FILE *stdout_stream() {
  static FILE **cache;
  return variable(cache, "stdout");
}

inline FILE *stderr_stream() {
  static FILE **cache;
  return variable(cache, "stderr");
}

// program_invocation_name and program_invocation_short_name, for reading and
// for storing.
inline char *&invocation_name() {
  static char **cache;
  return variable(cache, "program_invocation_name");
}

inline char *&invocation_short_name() {
  static char **cache;
  return variable(cache, "program_invocation_short_name");
}

// The environment array, environ, for reading: the kept LANGUAGE entry of
// the catalogue contexts is found again by its place in it.
inline char **&environment() {
  static char ***cache;
  return variable(cache, "environ");
}

// fcntl(descriptor, F_GETFL), through the binding above.
inline int descriptor_status_flags(int descriptor) { return fcntl(descriptor, F_GETFL); }

// True when descriptor is the writing end of a pipe that has no reader left:
// the pipe's size is known only for a pipe, and poll reports an error
// condition on the writing end of a pipe without readers. fcntl goes
// through the binding above; every version passes F_GETPIPE_SZ on.
inline bool is_pipe_without_readers(int descriptor) {
  if (fcntl(descriptor, F_GETPIPE_SZ) < 0)
    return false;
  using PollFunction = int (*)(pollfd *, nfds_t, int);
  static std::atomic<PollFunction> cache;
  PollFunction poll_function = function(cache, "poll");
  pollfd probe = {descriptor, POLLOUT, 0};
  return poll_function != nullptr && poll_function(&probe, 1, 0) == 1 &&
         (probe.revents & POLLERR) != 0;
}

// The current LC_CTYPE locale's table of character classes, indexed by byte
// value, which isprint and its kin read; setlocale replaces it. In C++ those
// are functions, one call per byte, so the quoting engine fetches the table
// once per run (nothing changes the locale during one) and tests the bit
// printable_class itself.
inline const unsigned short *character_class_table() { return *__ctype_b_loc(); }

// The table's bit for a printable character, as isprint tests it.
constexpr unsigned short printable_class = _ISprint;

// mblen(nullptr, 0): whether the LC_CTYPE encoding has shift states. A C
// library without mblen is taken to say that it has, so that nothing is
// kept for it.
inline bool encoding_has_shift_states() {
  using MblenFunction = int (*)(const char *, size_t);
  auto mblen_of_library = reinterpret_cast<MblenFunction>(dlsym(RTLD_DEFAULT, "mblen"));
  return mblen_of_library == nullptr || mblen_of_library(nullptr, 0) != 0;
}

// vsnprintf in its fortified form, which refuses a "%n" in a writable
// format as the fortified vfprintf of the byte streams does; -1 without one.
inline int format_into(char *buffer, size_t size, const char *format, va_list arguments) {
  using FormatFunction = int (*)(char *, size_t, int, size_t, const char *, va_list);
  static std::atomic<FormatFunction> cache;
  FormatFunction format_function = function(cache, "__vsnprintf_chk");
  constexpr int refuse_writable_n = 1;
  return format_function == nullptr
             ? -1
             : format_function(buffer, size, refuse_writable_n, size, format, arguments);
}

// fputws, or -1 without one.
inline int put_wide_string(const wchar_t *text, FILE *stream) {
  using PutFunction = int (*)(const wchar_t *, FILE *);
  static std::atomic<PutFunction> cache;
  PutFunction put_function = function(cache, "fputws");
  return put_function == nullptr ? -1 : put_function(text, stream);
}

// getpid(): the printability sets ask it only when they claim one. -1, which
// no process has, in a C library without it.
inline pid_t process_id() {
  using GetpidFunction = pid_t (*)();
  static std::atomic<GetpidFunction> cache;
  GetpidFunction getpid_of_library = function(cache, "getpid");
  return getpid_of_library == nullptr ? -1 : getpid_of_library();
}

// The calling thread's LC_CTYPE class table, read through nl_langinfo as
// iswprint reads its locale: the same address for as long as the locale's
// data is the same, another for another locale loaded at the same time.
// character_class_table would not do: a thread's copy of that pointer stays
// as it was when another thread's setlocale changes the global locale, while
// iswprint and nl_langinfo follow the change.
inline const void *thread_class_table() { return nl_langinfo(_NL_CTYPE_CLASS); }

// The C library's count of the changes that can give a catalogue lookup
// another answer (a binding, a code set, the default domain, setlocale), or
// null in a C library without one. Looked up: imported, it would cost every
// start a relocation.
inline const int *find_catalogue_change_count() {
  return static_cast<const int *>(dlsym(RTLD_DEFAULT, "_nl_msg_cat_cntr"));
}

} // namespace libc_internals

#endif
