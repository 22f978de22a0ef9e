// A shared object that uses the diagnostic functions through the C library's
// interface, as any library loaded into one of the package's programs would.
// It is linked without the support library: its references to the five
// names are resolved when it is loaded, to the executable's definitions when
// the executable exports them.
#include <cstdio>
#include <cstdlib>
#include <link.h>

#include "error.h"

namespace {

struct AddressQuery {
  const void *address;
  bool inside;
};

// dl_iterate_phdr reports the main program first; only its loaded segments
// are searched.
int search_main_program(struct dl_phdr_info *info, size_t, void *data) {
  AddressQuery *query = static_cast<AddressQuery *>(data);
  for (int index = 0; index < info->dlpi_phnum; ++index) {
    const ElfW(Phdr) &segment = info->dlpi_phdr[index];
    if (segment.p_type != PT_LOAD)
      continue;
    ElfW(Addr) start = info->dlpi_addr + segment.p_vaddr;
    ElfW(Addr) address = reinterpret_cast<ElfW(Addr)>(query->address);
    if (address >= start && address < start + segment.p_memsz)
      query->inside = true;
  }
  return 1;
}

} // namespace

extern "C" {

// True when address lies in the main program's loaded segments.
bool override_in_main_program(const void *address) {
  AddressQuery query = {address, false};
  dl_iterate_phdr(search_main_program, &query);
  return query.inside;
}

// The addresses that the five names resolved to for this object.
const void *override_error_address() { return reinterpret_cast<const void *>(&error); }
const void *override_error_at_line_address() {
  return reinterpret_cast<const void *>(&error_at_line);
}
const void *override_message_count_address() { return &error_message_count; }
const void *override_one_per_line_address() { return &error_one_per_line; }
const void *override_print_progname_address() { return &error_print_progname; }

void override_report(const char *text) { error(0, 0, "%s", text); }
void override_report_at_line(const char *text) { error_at_line(0, 0, "plugin.c", 7, "%s", text); }
unsigned int override_message_count() { return error_message_count; }
}

// Preloaded into a program with OVERRIDE_PLUGIN_REPORT set, the object reports
// before the program's main runs: which definition its calls reach, and what
// they do to the count that it sees.
__attribute__((constructor)) static void report_when_preloaded() {
  if (getenv("OVERRIDE_PLUGIN_REPORT") == nullptr)
    return;
  unsigned int before = error_message_count;
  error(0, 0, "reported from a preloaded object");
  error_at_line(0, 0, "plugin.c", 7, "and at a line");
  fprintf(stderr,
          "count %u -> %u; in the program: error %d, error_at_line %d, count %d, "
          "one per line %d, print progname %d\n",
          before, error_message_count, override_in_main_program(override_error_address()),
          override_in_main_program(override_error_at_line_address()),
          override_in_main_program(&error_message_count),
          override_in_main_program(&error_one_per_line),
          override_in_main_program(&error_print_progname));
}
