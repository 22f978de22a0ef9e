// Runs of plain bytes between the quotes of a shell pass, thirty-two bytes a
// step: the steps end where a walk byte by byte ends, they read nothing past
// a counted argument, and the engine renders the same with them and with
// its scalar path alone, as the plain reference of the rules does.
#include "quoting/plain_steps.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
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

// A table's members, and its bytes in and out of it.
struct SplitTable {
  bool members[256];
  std::vector<unsigned char> plain_bytes, other_bytes;
  explicit SplitTable(const std::vector<bool> &table) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      members[byte] = table[byte];
      (members[byte] ? plain_bytes : other_bytes).push_back(static_cast<unsigned char>(byte));
    }
    nibbles = byte_nibble_set_of(members);
  }
  ByteNibbleSet nibbles;
};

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
      const SplitTable split(table);
      const bool *members = split.members;
      const std::vector<unsigned char> &plain_bytes = split.plain_bytes;
      const std::vector<unsigned char> &other_bytes = split.other_bytes;
      ASSERT_FALSE(plain_bytes.empty());
      ASSERT_FALSE(other_bytes.empty());
      const ByteNibbleSet &nibbles = split.nibbles;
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

// What the copying steps write from `from`: each plain byte as it is, each
// stop byte as its text, up to the first other byte or the first output
// that the room does not hold.
std::string copied_byte_by_byte(const std::string &text, size_t from, size_t room,
                                const bool *members, const quoting_engine::FixedStop &stop,
                                size_t &taken) {
  std::string out;
  for (taken = from; taken < text.size(); ++taken) {
    const unsigned char byte = static_cast<unsigned char>(text[taken]);
    const std::string piece = members[byte]       ? std::string(1, text[taken])
                              : byte == stop.byte ? std::string(stop.text, stop.text_len)
                                                  : std::string();
    if (piece.empty() || out.size() + piece.size() > room)
      break;
    out += piece;
  }
  return out;
}

// The copying steps of each width, and their scalar twin after them, write
// what a walk byte by byte writes: plain bytes, and a stop's text of any
// length for each stop byte, stops at every place of a step, ended by a
// byte that is neither, by the argument's end or by the room, with the
// argument and the room both ending where an unreadable page begins. The
// steps stop short of the walk only for want of bytes or room, and leave no
// more than a step of stray bytes past their end.
TEST(PlainSteps, CopyingStepsWriteWhatTheWalkWrites) {
  using quoting_engine::CopiedUpTo;
  using quoting_engine::FixedStop;
  using quoting_engine::plain_copy_bytes;
  struct CopyingWidth {
    const char *name;
    bool available;
    size_t reach;
    CopiedUpTo (*copy)(const unsigned char *, const unsigned char *, char *, char *,
                       const ByteNibbleSet &, const FixedStop &);
  };
  const CopyingWidth widths[] = {{"32 bytes (AVX2)", utf8_vector_steps_available(),
                                  quoting_engine::plain_steps::reach,
                                  quoting_engine::plain_copy_steps},
                                 {"16 bytes (SSSE3)", sixteen_byte_steps_available(),
                                  quoting_engine::plain_steps::sixteen_byte_reach,
                                  quoting_engine::plain_copy_sixteen_byte_steps}};
  const std::string texts[] = {"\\'", "X", "\\x", "12345678", "\\ooo"};
  SeededRandom random(0x3C6EF372);
  GuardedMemory input(4096), output(4096);
  ASSERT_TRUE(input.ok() && output.ok());
  const std::vector<std::vector<bool>> tables = tables_for_steps(random);
  for (const CopyingWidth &width : widths) {
    if (!width.available)
      continue;
    SCOPED_TRACE(width.name);
    for (const std::vector<bool> &table : tables) {
      const SplitTable split(table);
      ASSERT_GE(split.other_bytes.size(), 2u);
      for (int round = 0; round < 2000; ++round) {
        FixedStop stop{};
        stop.byte =
            split.other_bytes[random.below(static_cast<uint32_t>(split.other_bytes.size()))];
        const std::string &stop_text = texts[random.below(static_cast<uint32_t>(std::size(texts)))];
        stop.text_len = static_cast<unsigned char>(stop_text.size());
        std::copy(stop_text.begin(), stop_text.end(), stop.text);
        // Plain bytes with stop bytes now and then, close together or far
        // apart, and now and then a byte that is neither.
        std::string text(1 + random.below(300), '\0');
        const uint32_t stops = 2 + random.below(60), others = 50 + random.below(400);
        for (char &byte : text) {
          unsigned char chosen =
              split.plain_bytes[random.below(static_cast<uint32_t>(split.plain_bytes.size()))];
          if (random.below(stops) == 0)
            chosen = stop.byte;
          else if (random.below(others) == 0)
            chosen =
                split.other_bytes[random.below(static_cast<uint32_t>(split.other_bytes.size()))];
          byte = static_cast<char>(chosen);
        }
        const size_t from = random.below(static_cast<uint32_t>(text.size()));
        const size_t room = random.below(4) == 0 ? random.below(400) : 8 * text.size();
        size_t taken = 0;
        const std::string expected =
            copied_byte_by_byte(text, from, room, split.members, stop, taken);
        const unsigned char *bytes =
            reinterpret_cast<const unsigned char *>(input.place_counted(text));
        const unsigned char *last = bytes + text.size();
        char *out_last = output.end();
        char *out = out_last - room;
        std::fill(out, out_last, '\xA5');
        const CopiedUpTo stepped =
            width.copy(bytes + from, last, out, out_last, split.nibbles, stop);
        ASSERT_GE(stepped.at, bytes + from) << "round " << round;
        ASSERT_LE(stepped.at, bytes + taken) << "round " << round;
        if (stepped.at != bytes + taken) {
          ASSERT_TRUE(static_cast<size_t>(last - stepped.at) < 2 * width.reach ||
                      static_cast<size_t>(out_last - stepped.out) <
                          quoting_engine::plain_steps::copying_room(width.reach))
              << "round " << round;
        }
        // The stray bytes lie within a step of the steps' end.
        for (char *stray = stepped.out + width.reach; stray < out_last; ++stray)
          ASSERT_EQ(*stray, '\xA5') << "round " << round;
        const CopiedUpTo twin =
            plain_copy_bytes(stepped.at, last, stepped.out, out_last, split.members, stop);
        ASSERT_EQ(twin.at, bytes + taken) << "round " << round;
        ASSERT_EQ(std::string(out, twin.out), expected) << "round " << round;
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

// A request of the style, with the flags, the extra set and the quotes given.
static RenderRequest styled_request(QuoteStyle style, int flags = 0,
                                    const uint32_t *extra = nullptr, const char *open = nullptr,
                                    const char *close = nullptr) {
  RenderRequest request;
  request.style = style;
  request.flags = flags;
  request.extra_quoted = extra;
  request.open_quote = open;
  request.close_quote = close;
  return request;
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
    return styled_request(style, flags, extra, open, close);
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

// Prose whose end quote of one byte, or the shell's single quote, comes every
// few bytes, which the copying steps write among the plain bytes, ended at
// every place of a step by the quote itself, by bytes with a rule of their
// own (a long run of NUL bytes among them, with QUOTE_ELIDE_NUL and without)
// or by the argument's end: each width renders as the scalar path and the
// reference, into a buffer of the result's length, counted where an
// unreadable page begins, and into a larger one, past whose NUL nothing is
// stored.
TEST(PlainSteps, ProseWithEndQuotesRendersAsTheRulesWithTheStepsAndWithout) {
  const std::string enders[] = {"",     "'",    "\"", "\\", "\n", std::string(40, '\0'),
                                "\xE9", "?\?(", "''", "$"};
  const char *const locales[] = {"C", "fr_FR.ISO-8859-1", "C.UTF-8"};
  auto styled = [](QuoteStyle style, int flags = 0, const char *open = nullptr,
                   const char *close = nullptr) {
    return styled_request(style, flags, nullptr, open, close);
  };
  const RenderRequest requests[] = {styled(STYLE_LOCALE),
                                    styled(STYLE_C),
                                    styled(STYLE_CLOCALE, QUOTE_ELIDE_NUL),
                                    styled(STYLE_CUSTOM, 0, "'", "'"),
                                    styled(STYLE_CUSTOM, 0, "\"", "\""),
                                    styled(STYLE_SHELL_ESCAPE),
                                    styled(STYLE_SHELL_ESCAPE_ALWAYS, QUOTE_ELIDE_NUL),
                                    styled(STYLE_SHELL_ALWAYS),
                                    styled(STYLE_SHELL, QUOTE_ELIDE_NUL)};
  const std::string words = "it's the writer's own text, isn't it? \"Quoted\" names-2026_x ";
  GuardedMemory memory(4096);
  ASSERT_TRUE(memory.ok());
  for (const char *name : locales) {
    ScopedLocale locale(name);
    ASSERT_TRUE(locale.ok()) << name;
    for (size_t gap : {size_t{1}, size_t{2}, size_t{7}, size_t{15}, size_t{16}, size_t{17},
                       size_t{31}, size_t{33}, size_t{90}})
      for (size_t size = 100; size < 100 + 2 * quoting_engine::plain_steps::reach + 2; size += 3)
        for (const std::string &ender : enders) {
          std::string arg;
          for (size_t k = 0; arg.size() < size; ++k)
            arg +=
                k % (gap + 1) == gap ? (k / (gap + 1) % 2 ? '"' : '\'') : words[k % words.size()];
          arg += ender;
          for (const RenderRequest &request : requests) {
            SCOPED_TRACE(std::string(name) + ", style " +
                         (request.style == STYLE_CUSTOM ? request.open_quote
                                                        : quoting_style_names[request.style]) +
                         ", flags " + std::to_string(request.flags) + ", gap " +
                         std::to_string(gap) + ", size " + std::to_string(size) + " ended by " +
                         c_literal(ender));
            const char *counted = memory.place_counted(arg);
            const std::string widest = render(counted, arg.size(), request);
            std::string larger(widest.size() + 1 + 2 * quoting_engine::plain_steps::reach, '\xA5');
            ASSERT_EQ(render_quoted(larger.data(), larger.size(), counted, arg.size(),
                                    request.style, request.flags, nullptr, request.open_quote,
                                    request.close_quote),
                      widest.size());
            ASSERT_EQ(c_literal(larger.substr(0, widest.size() + 1)),
                      c_literal(widest + std::string(1, '\0')));
            ASSERT_EQ(larger.find_first_not_of('\xA5', widest.size() + 1), std::string::npos);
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

// Shift_JIS text of printable characters from rows of leads whose printable
// trailing bytes differ (kanji rows, whole; kana and the row before the kanji,
// in part), with every few hundred bytes a pair just outside its lead's
// printable bytes, or one that no lead makes printable: the steps learn the
// rows as they go, and must vouch for none of those pairs.
std::string double_byte_text_near_gaps(uint32_t seed, size_t length) {
  SeededRandom next(seed * 2654435761u + 17);
  struct Row {
    unsigned char lead, first, count;
  };
  const Row rows[] = {{0x82, 0x9F, 0x53}, {0x83, 0x40, 0x3F}, {0x88, 0x9F, 0x5E},
                      {0x98, 0x40, 0x33}, {0x89, 0x80, 0x7D}, {0x93, 0x40, 0x3F},
                      {0xE0, 0x80, 0x7D}};
  const char *const near_gaps[] = {"\x82\xF2", "\x83\x97", "\x88\x40", "\x98\x73",
                                   "\x81\xAD", "\x95\x7F", "\xEA\xA5", "\x85\x40"};
  std::string arg;
  while (arg.size() < length) {
    for (unsigned n = 100 + next(200); n > 0; --n) {
      const Row &row = rows[next(std::size(rows))];
      arg += static_cast<char>(row.lead);
      arg += static_cast<char>(row.first + next(row.count));
    }
    if (next(3) == 0)
      arg += 'x';
    arg += near_gaps[next(std::size(near_gaps))];
  }
  return arg;
}

// Long double-byte text, whose runs of printable characters go in steps of
// their own where the processor has AVX2: the walk that replaces them
// elsewhere must render every style as the steps do, and as the reference
// does, over runs far longer than a step.
TEST(PlainSteps, DoubleByteTextRendersAsTheRulesWithTheStepsAndWithout) {
  const std::string args[] = {
      long_double_byte_argument(11, 4000), long_double_byte_argument(12, 9000),
      double_byte_text_near_gaps(1, 8000), double_byte_text_near_gaps(2, 12000)};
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
