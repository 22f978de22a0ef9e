// The executable's five diagnostic names are exported, and code loaded into
// the process reaches the program's definitions rather than the C library's.
#include "error.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "process.h"
#include "progname.h"

namespace {

// The tests check the five names from the outside and from within. dynamic_symbols turns readelf's
// listing of a built binary into a map, which shows what the binary exports. load_plugin opens the
// plugin in this process and fills a Plugin with its entry points, through which the tests compare
// addresses and make the plugin report. The last test preloads the same object into the command.
// Reports that change the program's count, hook or flags are made in a child process, whose output
// is then compared.
struct DynamicSymbol {
  std::string type;
  std::string binding;
  std::string section; // "UND" for an imported name
};

// The dynamic symbol table of the file at path, by name as readelf shows it:
// a versioned name carries "@" and its version.
std::map<std::string, DynamicSymbol> dynamic_symbols(const std::string &path) {
  std::map<std::string, DynamicSymbol> symbols;
  // With -W readelf does not cut long names short, which would spoil the map's keys.
  FILE *listing = popen(("readelf --dyn-syms -W " + path).c_str(), "r");
  // A listing that cannot be started gives an empty map, which the caller takes as a failure.
  if (listing == nullptr)
    return symbols;
  char line[1024];
  while (fgets(line, sizeof line, listing) != nullptr) {
    std::istringstream fields(line);
    std::string number, value, size, visibility, name;
    DynamicSymbol symbol;
    // A symbol's line reads like "5: 0000000000001234 42 FUNC GLOBAL DEFAULT 14 error". The
    // heading "Num:" fails the digit test, and an entry without a name lacks the eighth field, so
    // both are passed over.
    if (!(fields >> number >> value >> size >> symbol.type >> symbol.binding >> visibility >>
          symbol.section >> name) ||
        number.back() != ':' || !isdigit(static_cast<unsigned char>(number[0])))
      continue;
    symbols[name] = symbol;
  }
  pclose(listing);
  return symbols;
}

TEST(ExportedSymbols, TheCommandDefinesExactlyTheFiveDiagnosticNames) {
  const std::map<std::string, std::string> diagnostic_names = {
      {"error", "FUNC"},
      {"error_at_line", "FUNC"},
      {"error_message_count", "OBJECT"},
      {"error_one_per_line", "OBJECT"},
      {"error_print_progname", "OBJECT"},
  };
  // What the C run-time start files put into every executable's table.
  const std::set<std::string> start_file_names = {"_IO_stdin_used", "_fp_hw"};

  for (const char *binary : {VELL_BINARY, VELL_TEST_CATALOGUES_BINARY}) {
    SCOPED_TRACE(binary);
    std::map<std::string, DynamicSymbol> symbols = dynamic_symbols(binary);
    ASSERT_FALSE(symbols.empty()) << "readelf gave no dynamic symbols";
    // One direction of "exactly": each name is present and defined here. The loop after it covers
    // the other, that nothing else is defined.
    for (const auto &[name, type] : diagnostic_names) {
      auto found = symbols.find(name);
      // The key is the bare name, so a symbol listed as "error@" and a version would not be found.
      ASSERT_NE(found, symbols.end()) << name << " is missing or has a symbol version";
      EXPECT_EQ(found->second.type, type) << name;
      EXPECT_EQ(found->second.binding, "GLOBAL") << name;
      EXPECT_NE(found->second.section, "UND") << name;
    }
    for (const auto &[name, symbol] : symbols) {
      // Undefined entries are imports and say nothing about what the binary exports.
      if (symbol.section == "UND")
        continue;
      EXPECT_TRUE(diagnostic_names.count(name) == 1 || start_file_names.count(name) == 1)
          << "also exported: " << name;
    }
  }
}

// The plugin's entry points, looked up once.
struct Plugin {
  // These types have to match the plugin's extern "C" definitions, since the cast from dlsym's
  // result checks nothing.
  bool (*in_main_program)(const void *);
  const void *(*error_address)();
  const void *(*error_at_line_address)();
  const void *(*message_count_address)();
  const void *(*one_per_line_address)();
  const void *(*print_progname_address)();
  void (*report)(const char *);
  void (*report_at_line)(const char *);
  unsigned int (*message_count)();
};

// Function is deduced from the member passed in, so each pointer gets the type that Plugin
// declares for it.
template <typename Function> void look_up(void *handle, const char *name, Function &function) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  ASSERT_NE(function, nullptr) << name;
}

void load_plugin(Plugin &plugin) {
  // RTLD_NOW resolves the plugin's references during the load; RTLD_LOCAL keeps its own names out
  // of the global scope. The handle stays open, so the pointers remain valid after the return.
  void *handle = dlopen(OVERRIDE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  look_up(handle, "override_in_main_program", plugin.in_main_program);
  look_up(handle, "override_error_address", plugin.error_address);
  look_up(handle, "override_error_at_line_address", plugin.error_at_line_address);
  look_up(handle, "override_message_count_address", plugin.message_count_address);
  look_up(handle, "override_one_per_line_address", plugin.one_per_line_address);
  look_up(handle, "override_print_progname_address", plugin.print_progname_address);
  look_up(handle, "override_report", plugin.report);
  look_up(handle, "override_report_at_line", plugin.report_at_line);
  look_up(handle, "override_message_count", plugin.message_count);
}

TEST(Override, LoadedObjectResolvesTheNamesToTheProgram) {
  Plugin plugin;
  // A fatal assertion inside load_plugin ends only that function; without this check the test
  // would go on to call pointers that were never set.
  ASSERT_NO_FATAL_FAILURE(load_plugin(plugin));
  const struct {
    const char *name;
    const void *in_plugin;
    const void *in_program;
  } names[] = {
      {"error", plugin.error_address(), reinterpret_cast<const void *>(&error)},
      {"error_at_line", plugin.error_at_line_address(),
       reinterpret_cast<const void *>(&error_at_line)},
      {"error_message_count", plugin.message_count_address(), &error_message_count},
      {"error_one_per_line", plugin.one_per_line_address(), &error_one_per_line},
      {"error_print_progname", plugin.print_progname_address(), &error_print_progname},
  };
  for (const auto &name : names) {
    SCOPED_TRACE(name.name);
    EXPECT_EQ(name.in_plugin, name.in_program);
    // Equal addresses alone would also be seen if both sides had resolved to the C library's copy;
    // this check rules that out.
    EXPECT_TRUE(plugin.in_main_program(name.in_plugin));
    // The global lookup order has to reach the program's definition first as well.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, name.name), name.in_program);
  }
}

// Takes the place of the "prog:" prefix, so its text shows in the output that the plugin's call
// went through the program's hook.
void print_plugin_prefix() { fputs("[program's hook]", stderr); }

TEST(Override, LoadedObjectsCallsRunTheProgramsDefinitions) {
  // The count, the hook and the repeat suppression that the plugin's calls
  // use are the program's own variables.
  Plugin plugin;
  ASSERT_NO_FATAL_FAILURE(load_plugin(plugin));
  ChildResult result = run_in_child([&] {
    register_program_name("prog");
    plugin.report("first");
    error_one_per_line = 1;
    plugin.report_at_line("second");
    plugin.report_at_line("suppressed");
    error_print_progname = print_plugin_prefix;
    plugin.report("third");
    // The count is 3 and not 4, because the suppressed report is not counted.
    fprintf(stdout, "program's count %u, plugin's count %u", error_message_count,
            plugin.message_count());
  });
  EXPECT_EQ(result.err, "prog: first\nprog:plugin.c:7: second\n[program's hook]third\n");
  EXPECT_EQ(result.out, "program's count 3, plugin's count 3");
}

// The objects to preload: under the sanitizer its run-time has to come
// first, and this test program has it loaded already.
std::string preload_list() {
  std::string list = OVERRIDE_PLUGIN_PATH;
#ifdef VELL_SANITIZE
  FILE *maps = fopen("/proc/self/maps", "r");
  char line[4096];
  while (maps != nullptr && fgets(line, sizeof line, maps) != nullptr) {
    // The columns before the path hold no slash, so the first one starts the path; strcspn then
    // leaves off the newline.
    const char *path = strchr(line, '/');
    if (path != nullptr && strstr(path, "/libasan.so") != nullptr) {
      // The entries are separated by a colon and loaded in order, so the run-time goes before the
      // plugin.
      list = std::string(path, strcspn(path, "\n")) + ":" + list;
      break;
    }
  }
  if (maps != nullptr)
    fclose(maps);
#endif
  return list;
}

TEST(Override, PreloadedObjectRunsTheCommandsDefinitions) {
  ChildOptions options;
  // The variable makes the plugin's constructor report; without it the object would load silently.
  options.setenv = {"LD_PRELOAD=" + preload_list(), "OVERRIDE_PLUGIN_REPORT=1"};
  ChildResult result = run_program(VELL_BINARY, {"vell"}, options);
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  // The constructor reports twice before main, hence 0 -> 2, and each 1 is a true answer that the
  // address lies in the command itself.
  EXPECT_EQ(result.err,
            "vell: reported from a preloaded object\n"
            "vell:plugin.c:7: and at a line\n"
            "count 0 -> 2; in the program: error 1, error_at_line 1, count 1, one per line 1, "
            "print progname 1\n");
  EXPECT_EQ(result.out, "");
}

} // namespace
