// Every form of lookup that po/update-templates must find, in the program.
#include <clocale>
#include <libintl.h>

#include "settings.h"

namespace {
const char *program_text(const char *message_id) {
  return dcgettext(nullptr, message_id, LC_MESSAGES);
}
} // namespace

const char *localized_person_name(const char *ascii_name, const char *utf8_name);

void program_lookups() {
  dcgettext(nullptr, "null domain", LC_MESSAGES);
  dcgettext(0, "zero domain, with a comma", LC_MESSAGES);
  program_text("through a wrapper");
  program_text("glued from a setting <" FIXTURE_URL ">");
  localized_person_name("Ann Author", "Ann Author");
  // Not a lookup: the domain is the pelfra one's, the function is no wrapper.
  dcgettext("pelfra", "the library's, from the program", LC_MESSAGES);
}
