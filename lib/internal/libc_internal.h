// The C library's data objects that the support library and the command use:
// the standard streams and the two program-name variables, reached through a
// lookup on first use instead of a load-time relocation.
//
// The dynamic linker looks up every data object that an executable imports
// before main runs, whether the run then uses it or not. vell without
// arguments returns at once and uses none of them, yet those four lookups
// were the largest part of its start-up beyond that of an empty program. Here
// the lookup happens once, on the paths that print.
//
//   fputs_unlocked(text, standard_output());
#ifndef STAVEL_LIBC_INTERNAL_H
#define STAVEL_LIBC_INTERNAL_H

#include <cstdio>
#include <dlfcn.h>

namespace libc_objects {

// The C library's variable called name; looked up once, then kept in cache.
template <typename Object> Object &variable(Object *&cache, const char *name) {
  if (cache == nullptr)
    cache = static_cast<Object *>(dlsym(RTLD_DEFAULT, name));
  return *cache;
}

} // namespace libc_objects

// The values are read at each call, so a program that reassigns stdout or
// stderr is followed.
inline FILE *standard_output() {
  static FILE **cache;
  return libc_objects::variable(cache, "stdout");
}

inline FILE *standard_error() {
  static FILE **cache;
  return libc_objects::variable(cache, "stderr");
}

// program_invocation_name and program_invocation_short_name, for reading and
// for storing.
inline char *&invocation_name() {
  static char **cache;
  return libc_objects::variable(cache, "program_invocation_name");
}

inline char *&invocation_short_name() {
  static char **cache;
  return libc_objects::variable(cache, "program_invocation_short_name");
}

#endif
