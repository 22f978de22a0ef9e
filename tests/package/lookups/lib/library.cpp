// Every form of lookup that po/update-templates must find, in the library.
#include <clocale>
#include <libintl.h>

namespace {
// The lookups name their domain by a literal, by a constant or inside a wrapper, and their message
// by a literal or a named array.
constexpr const char *library_domain = "pelfra";
constexpr char opening_id[] = "`";

const char *library_text(const char *message_id) {
  return dcgettext(library_domain, message_id, LC_MESSAGES);
}

// With style 0 the lookup is still made, but the untranslated id is returned.
const char *mark(const char *message_id, int style) {
  const char *found = dcgettext("pelfra", message_id, LC_MESSAGES);
  return style ? found : message_id;
}
} // namespace

const char *localized_person_name(const char *ascii_name, const char *) {
  return dcgettext(nullptr, ascii_name, LC_MESSAGES);
}

void library_lookups() {
  dcgettext("pelfra", "literal domain", LC_MESSAGES);
  dcgettext(library_domain, "named domain", LC_MESSAGES);
  library_text("library wrapper , spaced comma");
  mark(opening_id, 0);
  mark("'", 1);
}
