#include "version.h"
#include "build_settings.h"
const char *package_version = VELL_PACKAGE_VERSION;
const char *localized_person_name(const char *ascii_name, const char *) { return ascii_name; }
void print_version_banner(FILE *, const char *, const char *, const char *, ...) {}
