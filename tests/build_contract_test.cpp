// The build contract, read from the built command's ELF headers: a 32-bit
// x86 position-independent executable, hardened (fortified calls, stack
// protector, RELRO), lazily bound unless asked otherwise, needing the C
// library alone, importing no data object and binding fcntl to its first
// version.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Read-only view of a 32-bit little-endian ELF file. Every access is bounds
// checked: a damaged file makes the tests fail, never crash.
class ElfImage {
public:
  explicit ElfImage(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  template <typename Record> std::optional<Record> read(size_t offset) const {
    if (offset > bytes_.size() || bytes_.size() - offset < sizeof(Record))
      return std::nullopt;
    Record record;
    memcpy(&record, bytes_.data() + offset, sizeof record);
    return record;
  }

  std::string string_at(size_t offset) const {
    if (offset >= bytes_.size())
      return "";
    const char *start = bytes_.data() + offset;
    return std::string(start, strnlen(start, bytes_.size() - offset));
  }

  std::optional<Elf32_Ehdr> header() const { return read<Elf32_Ehdr>(0); }

  // The records of a header table that lie inside the file.
  template <typename Record> std::vector<Record> table(size_t offset, size_t count) const {
    std::vector<Record> records;
    for (size_t i = 0; i < count; i++)
      if (std::optional<Record> record = read<Record>(offset + i * sizeof(Record)))
        records.push_back(*record);
    return records;
  }

  std::vector<Elf32_Phdr> program_headers() const {
    std::optional<Elf32_Ehdr> elf = header();
    return elf ? table<Elf32_Phdr>(elf->e_phoff, elf->e_phnum) : std::vector<Elf32_Phdr>{};
  }

  std::vector<Elf32_Shdr> section_headers() const {
    std::optional<Elf32_Ehdr> elf = header();
    return elf ? table<Elf32_Shdr>(elf->e_shoff, elf->e_shnum) : std::vector<Elf32_Shdr>{};
  }

  bool has_segment(Elf32_Word type) const {
    std::vector<Elf32_Phdr> headers = program_headers();
    return std::any_of(headers.begin(), headers.end(),
                       [type](const Elf32_Phdr &phdr) { return phdr.p_type == type; });
  }

  std::vector<Elf32_Dyn> dynamic_entries() const {
    std::vector<Elf32_Dyn> entries;
    for (const Elf32_Phdr &phdr : program_headers()) {
      if (phdr.p_type != PT_DYNAMIC)
        continue;
      for (size_t at = phdr.p_offset; at + sizeof(Elf32_Dyn) <= phdr.p_offset + phdr.p_filesz;
           at += sizeof(Elf32_Dyn)) {
        std::optional<Elf32_Dyn> entry = read<Elf32_Dyn>(at);
        if (!entry || entry->d_tag == DT_NULL)
          break;
        entries.push_back(*entry);
      }
    }
    return entries;
  }

  std::optional<Elf32_Word> dynamic_value(Elf32_Sword tag) const {
    for (const Elf32_Dyn &entry : dynamic_entries())
      if (entry.d_tag == tag)
        return entry.d_un.d_val;
    return std::nullopt;
  }

  // The file offset of a virtual address inside a loaded segment.
  std::optional<size_t> file_offset(Elf32_Addr address) const {
    for (const Elf32_Phdr &phdr : program_headers())
      if (phdr.p_type == PT_LOAD && address >= phdr.p_vaddr &&
          address - phdr.p_vaddr < phdr.p_filesz)
        return phdr.p_offset + (address - phdr.p_vaddr);
    return std::nullopt;
  }

  std::vector<std::string> needed_libraries() const {
    std::vector<std::string> names;
    std::optional<Elf32_Word> strtab = dynamic_value(DT_STRTAB);
    std::optional<size_t> strings = strtab ? file_offset(*strtab) : std::nullopt;
    for (const Elf32_Dyn &entry : dynamic_entries())
      if (entry.d_tag == DT_NEEDED)
        names.push_back(strings ? string_at(*strings + entry.d_un.d_val) : "(no string table)");
    return names;
  }

  // One entry of a symbol table, with the symbol version that it requires
  // ("" for none, or when the versions were not asked for).
  struct Symbol {
    std::string name;
    unsigned char type;
    bool defined;
    std::string version;
  };

  // The entries of the symbol tables of the given section type whose names
  // lie inside their string table; with_versions looks up each entry's
  // version in the dynamic symbols' version table.
  std::vector<Symbol> symbol_entries(Elf32_Word table_type, bool with_versions) const {
    std::vector<Symbol> result;
    std::vector<Elf32_Shdr> sections = section_headers();
    std::map<Elf32_Half, std::string> version_names;
    const Elf32_Shdr *versions = nullptr;
    if (with_versions) {
      version_names = required_versions(sections);
      versions = section_of_type(sections, SHT_GNU_versym);
    }
    for (const Elf32_Shdr &table : sections) {
      if (table.sh_type != table_type || table.sh_link >= sections.size())
        continue;
      const Elf32_Shdr &strings = sections[table.sh_link];
      for (size_t index = 0; (index + 1) * sizeof(Elf32_Sym) <= table.sh_size; index++) {
        std::optional<Elf32_Sym> symbol =
            read<Elf32_Sym>(table.sh_offset + index * sizeof(Elf32_Sym));
        if (!symbol)
          break;
        if (symbol->st_name >= strings.sh_size)
          continue;
        Symbol entry{string_at(strings.sh_offset + symbol->st_name),
                     static_cast<unsigned char>(ELF32_ST_TYPE(symbol->st_info)),
                     symbol->st_shndx != SHN_UNDEF, ""};
        if (versions != nullptr) {
          std::optional<Elf32_Half> version =
              read<Elf32_Half>(versions->sh_offset + index * sizeof(Elf32_Half));
          if (version && version_names.count(*version & 0x7fff))
            entry.version = version_names[*version & 0x7fff];
        }
        result.push_back(entry);
      }
    }
    return result;
  }

  // Names in the symbol tables of the given section type; undefined_only
  // keeps the imports.
  std::set<std::string> symbols(Elf32_Word table_type, bool undefined_only) const {
    std::set<std::string> names;
    for (const Symbol &symbol : symbol_entries(table_type, false))
      if (!undefined_only || !symbol.defined)
        names.insert(symbol.name);
    return names;
  }

  // The dynamic symbol table, with versions.
  std::vector<Symbol> dynamic_symbols() const { return symbol_entries(SHT_DYNSYM, true); }

  bool empty() const { return bytes_.empty(); }

private:
  static const Elf32_Shdr *section_of_type(const std::vector<Elf32_Shdr> &sections,
                                           Elf32_Word type) {
    for (const Elf32_Shdr &section : sections)
      if (section.sh_type == type)
        return &section;
    return nullptr;
  }

  // The names of the symbol versions that the executable requires, by the
  // index that its version table gives each symbol.
  std::map<Elf32_Half, std::string>
  required_versions(const std::vector<Elf32_Shdr> &sections) const {
    std::map<Elf32_Half, std::string> names;
    const Elf32_Shdr *needed = section_of_type(sections, SHT_GNU_verneed);
    if (needed == nullptr || needed->sh_link >= sections.size())
      return names;
    size_t strings = sections[needed->sh_link].sh_offset;
    size_t at = needed->sh_offset;
    for (Elf32_Word file = 0; file < needed->sh_info; file++) {
      std::optional<Elf32_Verneed> entry = read<Elf32_Verneed>(at);
      if (!entry)
        break;
      size_t auxiliary_at = at + entry->vn_aux;
      for (Elf32_Half i = 0; i < entry->vn_cnt; i++) {
        std::optional<Elf32_Vernaux> auxiliary = read<Elf32_Vernaux>(auxiliary_at);
        if (!auxiliary)
          break;
        names[auxiliary->vna_other] = string_at(strings + auxiliary->vna_name);
        auxiliary_at += auxiliary->vna_next;
      }
      if (entry->vn_next == 0)
        break;
      at += entry->vn_next;
    }
    return names;
  }

  std::vector<char> bytes_;
};

class BuildContract : public ::testing::Test {
protected:
  void SetUp() override {
#ifdef VELL_SANITIZE
    GTEST_SKIP() << "the sanitizer build links its run-times and drops fortification";
#endif
    ASSERT_FALSE(image.empty()) << "cannot read " VELL_BINARY;
  }
  ElfImage image{VELL_BINARY};
};

TEST_F(BuildContract, IsA32BitX86PositionIndependentExecutable) {
  std::optional<Elf32_Ehdr> elf = image.header();
  ASSERT_TRUE(elf);
  ASSERT_EQ(memcmp(elf->e_ident, ELFMAG, SELFMAG), 0);
  EXPECT_EQ(elf->e_ident[EI_CLASS], ELFCLASS32);
  EXPECT_EQ(elf->e_ident[EI_DATA], ELFDATA2LSB);
  EXPECT_EQ(elf->e_machine, EM_386);
  // A PIE is a shared object that names an interpreter and says it is one.
  EXPECT_EQ(elf->e_type, ET_DYN);
  EXPECT_TRUE(image.has_segment(PT_INTERP));
  std::optional<Elf32_Word> flags_1 = image.dynamic_value(DT_FLAGS_1);
  ASSERT_TRUE(flags_1) << "no DT_FLAGS_1";
  EXPECT_TRUE(*flags_1 & DF_1_PIE);
}

TEST_F(BuildContract, IsHardenedWithFortifiedCallsStackProtectorAndRelro) {
  std::set<std::string> imports = image.symbols(SHT_DYNSYM, true);
  EXPECT_EQ(imports.count("__printf_chk") || imports.count("__fprintf_chk"),
            static_cast<bool>(VELL_EXPECT_FORTIFIED))
      << (VELL_EXPECT_FORTIFIED ? "no fortified printing imported"
                                : "fortified printing in a build without optimisation");
  // 32-bit x86 PIE code calls a local stub that goes on to __stack_chk_fail.
  std::set<std::string> local_symbols = image.symbols(SHT_SYMTAB, false);
  EXPECT_TRUE(imports.count("__stack_chk_fail") || local_symbols.count("__stack_chk_fail_local"))
      << "no stack protector";
  EXPECT_TRUE(image.has_segment(PT_GNU_RELRO));
}

TEST_F(BuildContract, BindsLazilyUnlessBuiltWithBindNow) {
  bool bind_now = image.dynamic_value(DT_BIND_NOW).has_value() ||
                  (image.dynamic_value(DT_FLAGS).value_or(0) & DF_BIND_NOW) ||
                  (image.dynamic_value(DT_FLAGS_1).value_or(0) & DF_1_NOW);
  EXPECT_EQ(bind_now, static_cast<bool>(VELL_EXPECT_BIND_NOW));
}

TEST_F(BuildContract, NeedsTheCLibraryAlone) {
  EXPECT_EQ(image.needed_libraries(), std::vector<std::string>{"libc.so.6"});
}

// The library reaches the C library's data objects through a lookup on first
// use: an imported one would cost every start a symbol lookup before main.
// An import is undefined here, or defined with a version of the library it
// is copied from; the program's own objects carry no version.
TEST_F(BuildContract, ImportsNoDataObjects) {
  std::vector<ElfImage::Symbol> symbols = image.dynamic_symbols();
  ASSERT_FALSE(symbols.empty());
  for (const ElfImage::Symbol &symbol : symbols) {
    if (symbol.type != STT_OBJECT && symbol.type != STT_TLS && symbol.type != STT_COMMON)
      continue;
    EXPECT_TRUE(symbol.defined && symbol.version.empty())
        << "imports the data object " << symbol.name
        << (symbol.version.empty() ? "" : "@" + symbol.version);
  }
}

TEST_F(BuildContract, BindsFcntlToItsFirstSymbolVersion) {
  std::vector<ElfImage::Symbol> symbols = image.dynamic_symbols();
  auto fcntl_import = std::find_if(symbols.begin(), symbols.end(),
                                   [](const ElfImage::Symbol &s) { return s.name == "fcntl"; });
  ASSERT_NE(fcntl_import, symbols.end()) << "fcntl is not imported";
  EXPECT_FALSE(fcntl_import->defined);
  EXPECT_EQ(fcntl_import->version, "GLIBC_2.0");
  for (const ElfImage::Symbol &symbol : symbols)
    EXPECT_NE(symbol.name, "fcntl64");
}

} // namespace
