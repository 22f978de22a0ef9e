// Runs of plain bytes between the quotes of a shell pass, thirty-two bytes a
// step: the steps end where a walk byte by byte ends, they read nothing past
// a counted argument, and the engine renders the same with them and with
// its scalar path alone, as the plain reference of the rules does.
#include "quoting/plain_steps.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "guarded_memory.h"
#include "quoting.h"
#include "quoting/runs.h"
#include "quoting_helpers.h"
#include "seeded_random.h"
#include "utf8runs_internal.h"

namespace {

using quoting_engine::plain_steps_end;

// The first byte from `from` that members leaves out, or the end.
size_t end_byte_by_byte(const unsigned char *bytes, size_t from, size_t size, const bool *members) {
  while (from < size && members[bytes[from]])
    ++from;
  return from;
}

// The tables that the engine searches in steps, and random ones that leave
// out a few bytes of any value.
std::vector<std::vector<bool>> tables_for_steps(SeededRandom &random) {
  std::vector<std::vector<bool>> tables;
  auto add = [&tables](const quoting_engine::PlainBytes &plain) {
    if (plain.search == quoting_engine::PlainSearch::by_steps)
      tables.emplace_back(plain.of, plain.of + 256);
  };
  for (const quoting_engine::PlainBytes &plain : quoting_engine::derived.plain)
    add(plain);
  EXPECT_GE(tables.size(), 4u) << "the shell's quoted kinds and the escaping one search in steps";
  add(quoting_engine::escaping_but_double_quote);
  add(quoting_engine::escaping_but_single_quote);
  EXPECT_GE(tables.size(), 6u) << "so do the escaping kind's tables less an end quote";
  for (int extra = 0; extra < 8; ++extra) {
    std::vector<bool> table(256);
    for (unsigned byte = 0; byte < 256; ++byte)
      table[byte] = random.below(16) != 0;
    tables.push_back(table);
  }
  return tables;
}

// Each width of steps that the processor has.
struct StepWidth {
  const char *name;
  bool available;
  size_t reach;
  const unsigned char *(*end)(const unsigned char *, const unsigned char *, const ByteNibbleSet &);
};

std::vector<StepWidth> step_widths() {
  return {{"32 bytes (AVX2)", utf8_vector_steps_available(), quoting_engine::plain_steps::reach,
           quoting_engine::plain_steps_end},
          {"16 bytes (SSSE3)", sixteen_byte_steps_available(),
           quoting_engine::plain_steps::sixteen_byte_reach,
           quoting_engine::plain_sixteen_byte_steps_end}};
}

TEST(PlainSteps, EndWhereTheWalkByteByByteEndsAndReadNothingPastTheEnd) {
  SeededRandom random(0xBB67AE85);
  GuardedMemory memory(4096);
  ASSERT_TRUE(memory.ok());
  const std::vector<std::vector<bool>> tables = tables_for_steps(random);
  for (const StepWidth &width : step_widths()) {
    if (!width.available)
      continue;
    SCOPED_TRACE(width.name);
    for (const std::vector<bool> &table : tables) {
      bool members[256];
      std::vector<unsigned char> plain_bytes, other_bytes;
      for (unsigned byte = 0; byte < 256; ++byte) {
        members[byte] = table[byte];
        (members[byte] ? plain_bytes : other_bytes).push_back(static_cast<unsigned char>(byte));
      }
      ASSERT_FALSE(plain_bytes.empty());
      ASSERT_FALSE(other_bytes.empty());
      const ByteNibbleSet nibbles = byte_nibble_set_of(members);
      for (int round = 0; round < 3000; ++round) {
        // Plain bytes, and now and then one that is not, so that runs end at
        // every place of a step, or go on to the end of the bytes.
        std::string text(1 + random.below(230), '\0');
        uint32_t rarity = 8 + random.below(200);
        for (char &byte : text)
          byte = static_cast<char>(
              random.below(rarity) == 0
                  ? other_bytes[random.below(static_cast<uint32_t>(other_bytes.size()))]
                  : plain_bytes[random.below(static_cast<uint32_t>(plain_bytes.size()))]);
        const unsigned char *bytes =
            reinterpret_cast<const unsigned char *>(memory.place_counted(text));
        const size_t size = text.size();
        const size_t from = random.below(static_cast<uint32_t>(size));
        const size_t expected = end_byte_by_byte(bytes, from, size, members);
        const size_t stepped =
            static_cast<size_t>(width.end(bytes + from, bytes + size, nibbles) - bytes);
        ASSERT_LE(stepped, expected) << "round " << round;
        // Short of the end only where fewer than a step's bytes are left.
        if (stepped != expected) {
          ASSERT_LT(size - stepped, width.reach) << "round " << round;
        }
      }
    }
  }
}

// Vector steps no wider than allowed, as on a processor without them, for
// the scope.
class StepsAtMost {
public:
  explicit StepsAtMost(VectorStepsAllowed allowed) { allow_vector_steps(allowed); }
  ~StepsAtMost() { allow_vector_steps(VectorStepsAllowed::all); }
  StepsAtMost(const StepsAtMost &) = delete;
  StepsAtMost &operator=(const StepsAtMost &) = delete;
};

TEST(PlainSteps, TheTestsCanNarrowOrTurnOffTheSteps) {
  const bool avx2 = utf8_vector_steps_available(), ssse3 = sixteen_byte_steps_available();
  {
    StepsAtMost none(VectorStepsAllowed::none);
    EXPECT_FALSE(utf8_vector_steps_available());
    EXPECT_FALSE(sixteen_byte_steps_available());
  }
  {
    StepsAtMost sixteen(VectorStepsAllowed::sixteen_bytes);
    EXPECT_FALSE(utf8_vector_steps_available());
    EXPECT_EQ(sixteen_byte_steps_available(), ssse3);
  }
  // Allowed again, the processor decides as before.
  EXPECT_EQ(utf8_vector_steps_available(), avx2);
  EXPECT_EQ(sixteen_byte_steps_available(), ssse3);
}

// A run of the text of a quoted phase, long enough for the steps of each
// width, ended by each kind of byte that changes the phase or is not plain
// in it, at every place of a step, and the argument ending with a run: in each shell style,
// each escaping style (with custom quotes, the trigraph rule and a byte of
// extra_quoted that the text holds, which take bytes out of the kind's
// table) and in locales of each kind of pass, with steps of each width and
// without, counted where an unreadable page begins.
TEST(PlainSteps, StylesRenderAsTheRulesWithTheStepsAndWithout) {
  struct Phase {
    const char *name;
    std::string start; // puts the pass in the phase
  };
  const Phase phases[] = {{"double-quote safe", "a b "}, {"quoted", "a$b "}};
  const std::string enders[] = {
      "'",    "$",    "\"",       "\\",       "`",    "!", "\n",           "\x01",
      "\x7F", "\xE9", "\x81\x5C", "\xC3\xA9", "?\?(", "]", "\xE2\x80\x99", std::string(1, '\0'),
      ""};
  const char *const locales[] = {"C", "C.UTF-8", "ja_JP.SJIS", "zh_CN.GB18030"};
  static const uint32_t colon[8] = {0, uint32_t{1} << (':' - 32)};
  auto styled = [](QuoteStyle style, int flags = 0, const uint32_t *extra = nullptr,
                   const char *open = nullptr, const char *close = nullptr) {
    RenderRequest request;
    request.style = style;
    request.flags = flags;
    request.extra_quoted = extra;
    request.open_quote = open;
    request.close_quote = close;
    return request;
  };
  const RenderRequest requests[] = {styled(STYLE_SHELL),
                                    styled(STYLE_SHELL_ALWAYS),
                                    styled(STYLE_SHELL_ESCAPE),
                                    styled(STYLE_SHELL_ESCAPE_ALWAYS),
                                    styled(STYLE_C),
                                    styled(STYLE_C, QUOTE_SPLIT_TRIGRAPHS),
                                    styled(STYLE_C_MAYBE),
                                    styled(STYLE_ESCAPE),
                                    styled(STYLE_LOCALE),
                                    styled(STYLE_LOCALE, 0, colon),
                                    styled(STYLE_CLOCALE),
                                    styled(STYLE_CUSTOM, 0, nullptr, "[", "]"),
                                    styled(STYLE_CUSTOM, 0, colon, "<<", ">>")};
  const std::string text = "quoted file names, with blanks: and.dots-2026_x";
  // Runs that end at every place of two steps: of sixteen bytes, and of
  // thirty-two past the bytes that go sixteen at a time first.
  std::vector<size_t> runs;
  using quoting_engine::plain_steps::reach;
  for (size_t first : {size_t{40}, quoting_engine::plain_steps::bytes_before_steps +
                                       quoting_engine::plain_steps::bytes_before_wider_steps + 8})
    for (size_t run = first; run < first + 2 * reach + 2; ++run)
      runs.push_back(run);
  GuardedMemory memory(4096);
  ASSERT_TRUE(memory.ok());
  for (const char *name : locales) {
    ScopedLocale locale(name);
    ASSERT_TRUE(locale.ok()) << name;
    for (const Phase &phase : phases)
      for (const std::string &ender : enders)
        for (size_t run : runs) {
          std::string arg = phase.start;
          while (arg.size() < phase.start.size() + run)
            arg += text[arg.size() % text.size()];
          arg += ender;
          if (!ender.empty())
            arg += text + text;
          for (const RenderRequest &request : requests) {
            // The escaping styles have one phase.
            if (&phase != phases && request.style >= STYLE_C)
              continue;
            SCOPED_TRACE(std::string(name) + ", " + phase.name + ", style " +
                         (request.style == STYLE_CUSTOM ? request.open_quote
                                                        : quoting_style_names[request.style]) +
                         ", flags " + std::to_string(request.flags) +
                         (request.extra_quoted ? ", ':'" : "") + ", run " + std::to_string(run) +
                         " ended by " + c_literal(ender));
            const char *counted = memory.place_counted(arg);
            std::string widest = render(counted, arg.size(), request);
            for (VectorStepsAllowed narrower :
                 {VectorStepsAllowed::sixteen_bytes, VectorStepsAllowed::none}) {
              StepsAtMost steps(narrower);
              ASSERT_EQ(c_literal(render(counted, arg.size(), request)), c_literal(widest));
            }
          }
        }
  }
}

} // namespace

namespace {

// Long double-byte text, whose runs of printable characters go in steps of
// their own where the processor has AVX2: the walk that replaces them
// elsewhere must render every style as the steps do, and as the reference
// does, over runs far longer than a step.
TEST(PlainSteps, DoubleByteTextRendersAsTheRulesWithTheStepsAndWithout) {
  const std::string args[] = {long_double_byte_argument(11, 4000),
                              long_double_byte_argument(12, 9000)};
  const char *const locales[] = {"ja_JP.SJIS", "zh_CN.GB18030", "ja_JP.EUC-JP", "zh_TW.BIG5"};
  GuardedMemory memory(16384);
  ASSERT_TRUE(memory.ok());
  for (const char *name : locales) {
    ScopedLocale locale(name);
    ASSERT_TRUE(locale.ok()) << name;
    for (size_t a = 0; a < std::size(args); ++a)
      for (int style = 0; style < STYLE_CUSTOM; ++style) {
        SCOPED_TRACE(std::string(name) + ", argument " + std::to_string(a) + ", style " +
                     quoting_style_names[style]);
        RenderRequest request;
        request.style = static_cast<QuoteStyle>(style);
        const char *counted = memory.place_counted(args[a]);
        std::string widest = render(counted, args[a].size(), request);
        StepsAtMost steps(VectorStepsAllowed::none);
        ASSERT_EQ(c_literal(render(counted, args[a].size(), request)), c_literal(widest));
      }
  }
}

} // namespace
