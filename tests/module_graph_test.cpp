// The shape of the source tree, read from its #include lines: the library's
// modules depend on each other without a cycle, the private headers serve
// the library and its tests alone, and every module's source includes its
// own header first, so that each header is seen to compile on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path source_root = fs::path(TEST_SOURCE_DIR).parent_path();
const std::string private_suffix = "_internal";

// The name between quotes of an #include line, or "".
std::string quoted_include(const std::string &line) {
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line[at] != '#')
    return "";
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || line.compare(at, 7, "include") != 0)
    return "";
  at = line.find_first_not_of(" \t", at + 7);
  if (at == std::string::npos || line[at] != '"')
    return "";
  size_t end = line.find('"', at + 1);
  return end == std::string::npos ? "" : line.substr(at + 1, end - at - 1);
}

// The names between quotes of the file's #include lines, in order.
std::vector<std::string> quoted_includes(const fs::path &file) {
  std::vector<std::string> names;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (std::string name = quoted_include(line); !name.empty())
      names.push_back(name);
  return names;
}

std::vector<fs::path> files_in(const fs::path &directory, const std::set<std::string> &extensions) {
  std::vector<fs::path> files;
  for (const fs::directory_entry &entry : fs::directory_iterator(directory))
    if (entry.is_regular_file() && extensions.count(entry.path().extension().string()))
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::set<std::string> private_headers() {
  std::set<std::string> names;
  for (const fs::path &header : files_in(source_root / "lib" / "internal", {".h"}))
    names.insert(header.filename().string());
  return names;
}

// The quoting module's private layers, in a folder of their own: named as
// they are included, "quoting/<layer>.h" or "quoting/<layer>.cpp".
const std::string quoting_layers = "quoting";

std::vector<fs::path> quoting_layer_files() {
  return files_in(source_root / "lib" / quoting_layers, {".h", ".cpp"});
}

std::string layer_name(const fs::path &file) {
  return quoting_layers + "/" + file.filename().string();
}

// The module that a library file belongs to: quoting for a file of its
// layers' folder; the module <name> of its stem "<name>_<more>" when
// lib/<name>.cpp exists (a private header "<name>_internal.h" or a private
// part "<name>_<part>.cpp"), else its stem.
std::string module_of(const std::string &file_name) {
  if (file_name.starts_with(quoting_layers + "/"))
    return quoting_layers;
  std::string stem = fs::path(file_name).stem().string();
  for (size_t at = stem.find('_'); at != std::string::npos; at = stem.find('_', at + 1))
    if (fs::exists(source_root / "lib" / (stem.substr(0, at) + ".cpp")))
      return stem.substr(0, at);
  return stem;
}

// Module -> the library modules that its files include.
std::map<std::string, std::set<std::string>> library_graph() {
  // Each file by the name it is included as.
  std::map<std::string, fs::path> files;
  for (const fs::path &file : files_in(source_root / "lib", {".h", ".cpp"}))
    files[file.filename().string()] = file;
  for (const fs::path &header : files_in(source_root / "lib" / "internal", {".h"}))
    files[header.filename().string()] = header;
  for (const fs::path &file : quoting_layer_files())
    files[layer_name(file)] = file;
  std::set<std::string> library_files;
  for (const auto &[name, file] : files)
    library_files.insert(name);

  std::map<std::string, std::set<std::string>> graph;
  for (const auto &[name, file] : files) {
    std::string from = module_of(name);
    graph[from];
    for (const std::string &included : quoted_includes(file))
      if (library_files.count(included) && module_of(included) != from)
        graph[from].insert(module_of(included));
  }
  return graph;
}

// A cycle through module, as "a -> b -> a", or "" when the walk from it
// finds none.
std::string cycle_from(const std::map<std::string, std::set<std::string>> &graph,
                       const std::string &module, std::vector<std::string> &path,
                       std::set<std::string> &finished) {
  auto on_path = std::find(path.begin(), path.end(), module);
  if (on_path != path.end()) {
    std::string cycle;
    for (auto step = on_path; step != path.end(); ++step)
      cycle += *step + " -> ";
    return cycle + module;
  }
  if (finished.count(module))
    return "";
  path.push_back(module);
  for (const std::string &next : graph.at(module)) {
    std::string cycle = cycle_from(graph, next, path, finished);
    if (!cycle.empty())
      return cycle;
  }
  path.pop_back();
  finished.insert(module);
  return "";
}

TEST(ModuleGraph, LibraryModulesIncludeEachOtherWithoutACycle) {
  std::map<std::string, std::set<std::string>> graph = library_graph();
  ASSERT_GT(graph.size(), 5u) << "no library sources under " << source_root;
  std::set<std::string> finished;
  for (const auto &[module, dependencies] : graph) {
    std::vector<std::string> path;
    EXPECT_EQ(cycle_from(graph, module, path, finished), "");
  }
}

// The decoder and the UTF-8 runs serve quoting, not the other way round:
// neither knows its notions.
TEST(ModuleGraph, DecodingAndUtf8RunsDependOnNoQuoting) {
  std::map<std::string, std::set<std::string>> graph = library_graph();
  for (const char *module : {"mbdecode", "utf8runs"}) {
    ASSERT_TRUE(graph.count(module)) << module;
    EXPECT_FALSE(graph.at(module).count("quoting")) << module;
  }
  EXPECT_TRUE(graph.at("utf8runs").count("mbdecode"));
  EXPECT_TRUE(graph.at("quoting").count("utf8runs"));
}

// The quoting engine's layers are private sources of the quoting module,
// each of them found by the graph as part of it, none a module of its own.
TEST(ModuleGraph, QuotingLayersBelongToTheQuotingModule) {
  std::map<std::string, std::set<std::string>> graph = library_graph();
  std::vector<fs::path> layers = quoting_layer_files();
  ASSERT_GT(layers.size(), 5u) << "no layers under " << source_root / "lib" / quoting_layers;
  for (const fs::path &file : layers) {
    EXPECT_EQ(module_of(layer_name(file)), "quoting") << file;
    EXPECT_FALSE(graph.count(file.stem().string())) << file;
  }
}

// Inside the module, each layer includes only layers below it: the layers'
// own includes make no cycle.
TEST(ModuleGraph, QuotingLayersIncludeEachOtherWithoutACycle) {
  std::map<std::string, std::set<std::string>> graph;
  for (const fs::path &file : quoting_layer_files()) {
    std::set<std::string> &includes = graph[layer_name(file)];
    for (const std::string &included : quoted_includes(file))
      if (included.starts_with(quoting_layers + "/"))
        includes.insert(included);
  }
  for (const auto &[layer, includes] : graph)
    for (const std::string &included : includes)
      ASSERT_TRUE(graph.count(included)) << layer << " includes " << included;
  std::set<std::string> finished;
  for (const auto &[layer, includes] : graph) {
    std::vector<std::string> path;
    EXPECT_EQ(cycle_from(graph, layer, path, finished), "");
  }
}

TEST(ModuleGraph, PrivateHeadersAreNamedAfterTheirModuleAndStayInTheLibrary) {
  std::set<std::string> headers = private_headers();
  ASSERT_FALSE(headers.empty());
  for (const std::string &header : headers)
    EXPECT_TRUE(fs::path(header).stem().string().ends_with(private_suffix)) << header;

  // Outside lib/ and tests/: the command and the benchmarks' own programs;
  // the quoting module's layers are as private.
  for (const fs::path &file : quoting_layer_files())
    headers.insert(layer_name(file));
  for (const char *directory : {"src", "bench"})
    for (const fs::path &file : files_in(source_root / directory, {".h", ".cpp", ".c"}))
      for (const std::string &included : quoted_includes(file))
        EXPECT_FALSE(headers.count(included)) << file << " includes " << included;
}

TEST(ModuleGraph, ModuleSourcesIncludeTheirOwnHeaderFirst) {
  for (const char *directory : {"lib", "src"}) {
    for (const fs::path &source : files_in(source_root / directory, {".cpp"})) {
      fs::path header = fs::path(source).replace_extension(".h");
      if (!fs::exists(header))
        continue;
      std::ifstream in(source);
      std::string line;
      while (std::getline(in, line) && line.find("#include") == std::string::npos)
        ;
      EXPECT_EQ(line, "#include \"" + header.filename().string() + "\"") << source;
    }
  }
}

} // namespace
