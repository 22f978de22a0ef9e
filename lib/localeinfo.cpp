#include "localeinfo.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <langinfo.h>

namespace {

// Room for a locale name of up to 256 bytes and its NUL.
constexpr size_t locale_name_buffer_size = 257;

// Folds A-Z alone, so that the comparison means the same in every locale.
unsigned char fold_ascii_capital(unsigned char byte) {
  return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
}

const char *query_langinfo(nl_item item) { return nl_langinfo(item); }

// The working halves of copy_locale_name and query_locale_name. The process
// has one thread, so the public entries reach them without taking a lock.

const char *query_locale_name_unlocked(int category) { return setlocale(category, nullptr); }

int copy_locale_name_unlocked(int category, char *name_buffer, size_t buffer_size) {
  const char *name = setlocale(category, nullptr);
  if (name == nullptr) {
    if (buffer_size > 0)
      name_buffer[0] = '\0';
    return EINVAL;
  }
  size_t length = strlen(name);
  if (length < buffer_size) {
    memcpy(name_buffer, name, length + 1);
    return 0;
  }
  if (buffer_size > 0) {
    memcpy(name_buffer, name, buffer_size - 1);
    name_buffer[buffer_size - 1] = '\0';
  }
  return ERANGE;
}

} // namespace

int ascii_casecmp(const char *left, const char *right) {
  if (left == right)
    return 0;
  for (size_t index = 0;; ++index) {
    unsigned char left_byte = fold_ascii_capital(static_cast<unsigned char>(left[index]));
    unsigned char right_byte = fold_ascii_capital(static_cast<unsigned char>(right[index]));
    if (left_byte == '\0' || left_byte != right_byte)
      return left_byte - right_byte;
  }
}

const char *current_charset_name() {
  const char *name = query_langinfo(CODESET);
  if (name == nullptr || name[0] == '\0')
    return "ASCII";
  return name;
}

bool locale_is_nontrivial(int category) {
  char name[locale_name_buffer_size];
  if (copy_locale_name(category, name, sizeof name) != 0)
    return false;
  return strcmp(name, "C") != 0 && strcmp(name, "POSIX") != 0;
}

int copy_locale_name(int category, char *name_buffer, size_t buffer_size) {
  return copy_locale_name_unlocked(category, name_buffer, buffer_size);
}

const char *query_locale_name(int category) { return query_locale_name_unlocked(category); }
