// Throughput of the quoting engine on 1 MiB inputs, beside memcpy of the same
// bytes, and the per-call cost of the slot front ends on file names.
//
//   quote_bench [--write-inputs=DIR] [benchmark flags]
//
// --write-inputs writes every input as DIR/NAME (ascii, random, utf8, ...),
// so that other measurements, such as the instruction counts of quote_calls
// under callgrind, take the very same bytes. Each render call fills a buffer that is already large
// enough: the one-call path that a slot takes when its result fits.
#include "quoting.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

constexpr size_t input_size = 1 << 20;

// Deterministic inputs: the same bytes in every run.
class InputRandom {
public:
  uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  uint32_t below(uint32_t bound) { return next() % bound; }

private:
  uint32_t state_ = 0x2545f491;
};

// Printable ASCII prose: words, blanks and the punctuation of ordinary text.
std::string ascii_text() {
  static const char *const words[] = {"the",
                                      "quoting",
                                      "engine",
                                      "writes",
                                      "file",
                                      "names",
                                      "into",
                                      "messages",
                                      "and",
                                      "shell",
                                      "commands",
                                      "it's",
                                      "don't",
                                      "(see",
                                      "below)",
                                      "value",
                                      "report-2026.txt",
                                      "a",
                                      "of",
                                      "to",
                                      "in",
                                      "is",
                                      "that",
                                      "for",
                                      "with",
                                      "as",
                                      "on",
                                      "by",
                                      "$HOME",
                                      "50%"};
  static const char *const separators[] = {" ", " ", " ", " ", ", ", ". ", "; ", ": ", "? ", "! "};
  InputRandom random;
  std::string text;
  while (text.size() < input_size) {
    text += words[random.below(sizeof words / sizeof words[0])];
    text += separators[random.below(sizeof separators / sizeof separators[0])];
  }
  text.resize(input_size);
  return text;
}

std::string random_bytes() {
  InputRandom random;
  std::string bytes(input_size, '\0');
  for (char &byte : bytes)
    byte = static_cast<char>(random.below(256));
  return bytes;
}

// The words, each followed by a blank, in a random order up to the input's
// size; x's fill the rest.
std::string text_of_words(const char *const *words, size_t count) {
  InputRandom random;
  std::string text;
  while (text.size() < input_size - 16) {
    text += words[random.below(count)];
    text += ' ';
  }
  text.append(input_size - text.size(), 'x');
  return text;
}

// UTF-8 text: ASCII words mixed with two-, three- and four-byte characters.
std::string utf8_text() {
  static const char *const words[] = {"gr\xc3\xb6\xc3\x9f"
                                      "e",
                                      "caf\xc3\xa9",
                                      "na\xc3\xafve",
                                      "\xe6\x96\x87\xe5\xad\x97",
                                      "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab",
                                      "\xce\xb1\xce\xb2\xce\xb3",
                                      "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82",
                                      "\xf0\x9f\x98\x80",
                                      "file",
                                      "name",
                                      "the",
                                      "and",
                                      "\xe2\x80\x9cquoted\xe2\x80\x9d"};
  return text_of_words(words, sizeof words / sizeof words[0]);
}

// Japanese words among ASCII ones, each in Shift_JIS, UTF-8 and GB18030: the
// same text in the three encodings. Some trailing bytes are ASCII: 5C (the
// backslash), 7C, 40 and others in Shift_JIS, 5A and 60 (the grave accent)
// in GB18030.
enum JapaneseEncoding { in_shift_jis, in_utf8, in_gb18030 };

const char *const japanese_words[][3] = {
    {"\x93\xfa\x96\x7b\x8c\xea", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
     "\xc8\xd5\xb1\xbe\xd5\x5a"},
    {"\x83\x74\x83\x40\x83\x43\x83\x8b", "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab",
     "\xa5\xd5\xa5\xa1\xa5\xa4\xa5\xeb"},
    {"\x95\x5c\x8e\xa6", "\xe8\xa1\xa8\xe7\xa4\xba", "\xb1\xed\xca\xbe"},
    {"\x83\x65\x83\x58\x83\x67", "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88",
     "\xa5\xc6\xa5\xb9\xa5\xc8"},
    {"\x83\x5c\x81\x5b\x83\x58", "\xe3\x82\xbd\xe3\x83\xbc\xe3\x82\xb9",
     "\xa5\xbd\xa9\x60\xa5\xb9"},
    {"\x96\xbc\x91\x4f", "\xe5\x90\x8d\xe5\x89\x8d", "\xc3\xfb\xc7\xb0"},
    {"\x95\xb6\x8c\x8f", "\xe6\x96\x87\xe4\xbb\xb6", "\xce\xc4\xbc\xfe"},
    {"file", "file", "file"},
    {"name", "name", "name"},
    {"the", "the", "the"},
};

std::string japanese_text(JapaneseEncoding encoding) {
  constexpr size_t count = sizeof japanese_words / sizeof japanese_words[0];
  const char *words[count];
  for (size_t k = 0; k < count; ++k)
    words[k] = japanese_words[k][encoding];
  return text_of_words(words, count);
}

// GB18030 text: Chinese words of two-byte characters, one of four bytes, and
// ASCII words.
std::string gb18030_text() {
  static const char *const words[] = {"\xd6\xd0\xce\xc4",
                                      "\xce\xc4\xbc\xfe",
                                      "\xb2\xe2\xca\xd4",
                                      "\xb1\xed\xca\xbe",
                                      "\xc3\xfb\xc7\xb0",
                                      "\x94\x39\xfc\x36",
                                      "\xa2\xe3",
                                      "file",
                                      "name",
                                      "the"};
  return text_of_words(words, sizeof words / sizeof words[0]);
}

// The ASCII prose without its single quotes, which let the shell styles
// write it without counting ahead.
std::string ascii_text_without_single_quotes() {
  std::string text = ascii_text();
  std::erase(text, '\'');
  text.resize(input_size, 'x');
  return text;
}

// The ASCII prose with only its letters, digits, blanks and the punctuation
// that a shell reads alike between double quotes: a shell pass stays in
// its first quoted phase, where a single quote could still make the STYLE_C
// form do, to the end.
std::string ascii_text_double_quote_safe() {
  std::string text = ascii_text();
  std::erase_if(text, [](char byte) { return strchr("'!?;()$\"", byte) != nullptr; });
  text.resize(input_size, 'x');
  return text;
}

struct Input {
  const char *name;
  std::string bytes;
};

std::vector<Input> &inputs() {
  static std::vector<Input> all = {{"ascii", ascii_text()},
                                   {"random", random_bytes()},
                                   {"utf8", utf8_text()},
                                   {"ascii-plain", ascii_text_without_single_quotes()},
                                   {"sjis", japanese_text(in_shift_jis)},
                                   {"gb18030", gb18030_text()},
                                   {"ascii-safe", ascii_text_double_quote_safe()},
                                   {"japanese-utf8", japanese_text(in_utf8)},
                                   {"japanese-gb18030", japanese_text(in_gb18030)}};
  return all;
}

const Input *input_named(const char *name) {
  for (const Input &input : inputs())
    if (strcmp(input.name, name) == 0)
      return &input;
  return nullptr;
}

bool write_inputs(const char *directory) {
  for (const Input &input : inputs()) {
    std::string path = std::string(directory) + "/" + input.name;
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr)
      return false;
    bool written = fwrite(input.bytes.data(), 1, input.bytes.size(), file) == input.bytes.size();
    if (fclose(file) != 0 || !written)
      return false;
  }
  return true;
}

void use_locale(benchmark::State &state, const char *locale) {
  if (setlocale(LC_ALL, locale) == nullptr)
    state.SkipWithError("locale missing");
}

struct NamedStyle {
  const char *name;
  QuoteStyle style;
  const char *open_quote = nullptr; // of STYLE_CUSTOM
  const char *close_quote = nullptr;
};

void render_benchmark(benchmark::State &state, NamedStyle style, const Input *input,
                      const char *locale) {
  use_locale(state, locale);
  const std::string &arg = input->bytes;
  size_t needed = render_quoted(nullptr, 0, arg.data(), arg.size(), style.style, 0, nullptr,
                                style.open_quote, style.close_quote);
  std::vector<char> buffer(needed + 1);
  for (auto _ : state) {
    size_t length = render_quoted(buffer.data(), buffer.size(), arg.data(), arg.size(), style.style,
                                  0, nullptr, style.open_quote, style.close_quote);
    benchmark::DoNotOptimize(length);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * arg.size());
  state.counters["output_bytes"] = static_cast<double>(needed);
  setlocale(LC_ALL, "C");
}

void memcpy_benchmark(benchmark::State &state, const Input *input) {
  const std::string &source = input->bytes;
  std::vector<char> buffer(source.size());
  for (auto _ : state) {
    memcpy(buffer.data(), source.data(), source.size());
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * source.size());
}

// A plain file name of exactly length bytes.
std::string file_name(size_t length) {
  std::string name = "archive/reports/quarterly-summary-2026-final-version-2.txt";
  while (name.size() < length)
    name = "data/" + name;
  return name.substr(name.size() - length);
}

void quote_colon_benchmark(benchmark::State &state) {
  std::string name = file_name(static_cast<size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(quote_colon(name.c_str()));
}

void quote_styled_slot_benchmark(benchmark::State &state, QuoteStyle style, const char *locale) {
  use_locale(state, locale);
  std::string name = file_name(static_cast<size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(quote_styled_slot(1, style, name.c_str()));
  setlocale(LC_ALL, "C");
}

const NamedStyle throughput_styles[] = {{"literal", STYLE_LITERAL},
                                        {"shell-always", STYLE_SHELL_ALWAYS},
                                        {"shell-escape", STYLE_SHELL_ESCAPE},
                                        {"c", STYLE_C},
                                        {"locale", STYLE_LOCALE}};

// The other escaping styles, on the prose without single quotes alone.
const NamedStyle escaping_styles[] = {
    {"escape", STYLE_ESCAPE}, {"clocale", STYLE_CLOCALE}, {"custom", STYLE_CUSTOM, "[", "]"}};

const char *const throughput_locales[] = {"C", "C.UTF-8"};

const NamedStyle slot_styles[] = {{"shell-escape", STYLE_SHELL_ESCAPE}, {"locale", STYLE_LOCALE}};

// The inputs and the locales that each is rendered in.
struct ThroughputCell {
  const char *input;
  const char *locale;
};

const ThroughputCell throughput_cells[] = {
    {"ascii", "C"},
    {"ascii", "C.UTF-8"},
    {"random", "C"},
    {"random", "C.UTF-8"},
    {"utf8", "C"},
    {"utf8", "C.UTF-8"},
    {"ascii-plain", "C"},
    {"ascii-plain", "C.UTF-8"},
    {"sjis", "ja_JP.SJIS"},
    {"gb18030", "zh_CN.GB18030"},
    {"ascii-safe", "C"},
    {"ascii-safe", "C.UTF-8"},
    {"japanese-utf8", "C.UTF-8"},
    {"japanese-gb18030", "zh_CN.GB18030"},
};

void register_benchmarks() {
  for (const ThroughputCell &cell : throughput_cells) {
    const Input *input = input_named(cell.input);
    std::string suffix = std::string("/") + cell.input + "/" + cell.locale;
    benchmark::RegisterBenchmark(("memcpy" + suffix).c_str(), memcpy_benchmark, input);
    for (const NamedStyle &style : throughput_styles)
      benchmark::RegisterBenchmark((std::string("render/") + style.name + suffix).c_str(),
                                   render_benchmark, style, input, cell.locale);
    if (strcmp(cell.input, "ascii-plain") == 0)
      for (const NamedStyle &style : escaping_styles)
        benchmark::RegisterBenchmark((std::string("render/") + style.name + suffix).c_str(),
                                     render_benchmark, style, input, cell.locale);
  }
  benchmark::RegisterBenchmark("quote_colon", quote_colon_benchmark)->Arg(16)->Arg(32)->Arg(64);
  // The slot rows in "C" keep their names; those in C.UTF-8 name the locale.
  for (const char *locale : throughput_locales) {
    std::string in = strcmp(locale, "C") == 0 ? "" : std::string("/") + locale;
    for (const NamedStyle &style : slot_styles)
      benchmark::RegisterBenchmark(("quote_styled_slot/" + std::string(style.name) + in).c_str(),
                                   quote_styled_slot_benchmark, style.style, locale)
          ->Arg(16)
          ->Arg(32)
          ->Arg(64);
  }
}

} // namespace

int main(int argc, char **argv) {
  const char *prefix = "--write-inputs=";
  for (int i = 1; i < argc; ++i) {
    if (strncmp(argv[i], prefix, strlen(prefix)) == 0) {
      if (!write_inputs(argv[i] + strlen(prefix))) {
        perror("quote_bench: writing the inputs");
        return 1;
      }
      return 0;
    }
  }
  register_benchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
