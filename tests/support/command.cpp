/*
 * Picks the command and catalogue directory that output tests use: the environment's value, or the
 * built-in one when the variable is unset or empty.
 */
#include "command.h"

#include <cstdlib>

#include "build_settings.h"

namespace {

const char *setting_or(const char *name, const char *fallback) {
  const char *value = getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

} // namespace

const char *command_under_test() { return setting_or("VELL_TEST_COMMAND", VELL_BINARY); }

const char *command_locale_directory() {
  return setting_or("VELL_TEST_COMMAND_LOCALE_DIR", VELL_LOCALE_DIRECTORY);
}
