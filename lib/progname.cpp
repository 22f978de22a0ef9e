#include "progname.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libc_internal.h"
#include "stdstreams.h"

const char *registered_program_name = nullptr;

namespace {

constexpr char null_name_message[] = "A NULL argv[0] was passed through an exec system call.\n";
constexpr char libtool_directory[] = "/.libs/";
constexpr size_t libtool_directory_length = sizeof libtool_directory - 1;

// The name to show for a program file that lies in a libtool build directory:
// its base name, without the "lt-" that libtool puts in front of the wrapper's
// real program.
const char *strip_libtool_prefix(const char *base_name) {
  if (base_name[0] == 'l' && base_name[1] == 't' && base_name[2] == '-')
    return base_name + 3;
  return base_name;
}

void store_names(const char *full_name, const char *short_name) {
  registered_program_name = full_name;
  // The C library declares these without const; they are only ever read.
  libc_internals::invocation_name() = const_cast<char *>(full_name);
  libc_internals::invocation_short_name() = const_cast<char *>(short_name);
}

} // namespace

// The names point into invoked_as: nothing is copied, so argv[0] has to stay
// valid, which it does for the whole process.
void register_program_name(const char *invoked_as) {
  if (invoked_as == nullptr) {
    // No catalogue lookup and no formatting: the process is broken already.
    fwrite(null_name_message, 1, sizeof null_name_message - 1, standard_error());
    abort();
  }

  const char *last_slash = strrchr(invoked_as, '/');
  if (last_slash == nullptr) {
    store_names(invoked_as, invoked_as);
    return;
  }

  const char *base_name = last_slash + 1;
  size_t directory_length = static_cast<size_t>(base_name - invoked_as);
  if (directory_length >= libtool_directory_length &&
      strncmp(base_name - libtool_directory_length, libtool_directory, libtool_directory_length) ==
          0) {
    const char *chosen = strip_libtool_prefix(base_name);
    store_names(chosen, chosen);
    return;
  }
  store_names(invoked_as, base_name);
}

const char *program_short_name() { return libc_internals::invocation_short_name(); }
