// The quoting engine's runs of text in the stateless multibyte encodings
// that are not UTF-8 (Shift_JIS, GB18030, EUC-JP, Big5, ...): printable
// characters of two bytes, read from the decoder's kept answers, copied
// with the plain bytes among them. Their trailing bytes may be ASCII, and
// which of those a kind of pass lets through its rules unchanged is asked
// of the rules by the compiler.
#include "quoting_runs_internal.h"

namespace quoting_engine {
namespace {

// The bytes of a printable character of two bytes that a kind of pass stores
// unchanged wherever the character stands, with extra_quoted holding every
// byte and with the rule of trigraphs as without: leads from 80 up, and
// trailing bytes of any value. The end quote is the one addition that
// escapes such a character, and only where it begins at the lead: the run
// stops there instead.
struct KeptRunBytes {
  bool copies; // some character of two bytes, at least
  bool lead[256];
  bool trailing[256];
};

constexpr PassAddition additions_that_keep_characters[] = {
    PassAddition::none, PassAddition::extra_quoted, PassAddition::trigraphs};

// Every byte from 80 up is of one class, so the leads probed for the
// trailing bytes stand for them all, and so does 'a' for the trailing bytes
// probed with each lead.
constexpr bool high_bytes_share_a_class() {
  for (unsigned byte = 0x80; byte < 256; ++byte)
    if (byte_classes.of[byte] != byte_classes.of[0x80])
      return false;
  return true;
}
static_assert(high_bytes_share_a_class(), "a lead byte stands for every other");

constexpr bool two_bytes_stored_unchanged(PassKind kind, unsigned char lead,
                                          unsigned char trailing) {
  const CharacterReading printable = {2, true, true};
  const char first[] = {static_cast<char>(lead), static_cast<char>(trailing)};
  const char inside[] = {'x', static_cast<char>(lead), static_cast<char>(trailing)};
  for (PassAddition addition : additions_that_keep_characters) {
    const PassKindTraits traits = make_pass_kind_traits(kind, addition);
    for (int s = 0; s < traits.setup_count; ++s)
      if (!rule_stores_unchanged(traits, traits.setups[s], first, 2, 0, printable) ||
          !rule_stores_unchanged(traits, traits.setups[s], inside, 3, 1, printable))
        return false;
  }
  return true;
}

constexpr KeptRunBytes derive_kept_run_bytes(PassKind kind) {
  KeptRunBytes bytes{};
  if (make_pass_kind_traits(kind).reading != LocaleReading::multibyte)
    return bytes;
  bool any_lead = false, any_trailing = false;
  for (unsigned byte = 0x80; byte < 256; ++byte) {
    bytes.lead[byte] = two_bytes_stored_unchanged(kind, static_cast<unsigned char>(byte), 'a');
    any_lead = any_lead || bytes.lead[byte];
  }
  // The NUL that ends an unmeasured argument ends a run too.
  for (unsigned byte = 1; byte < 256; ++byte) {
    const unsigned char trailing = static_cast<unsigned char>(byte);
    bytes.trailing[byte] = two_bytes_stored_unchanged(kind, 0x81, trailing) &&
                           two_bytes_stored_unchanged(kind, 0xFE, trailing);
    any_trailing = any_trailing || bytes.trailing[byte];
  }
  bytes.copies = any_lead && any_trailing;
  return bytes;
}

// One constant expression for each kind, as the compiler's limit on the
// steps of one asks.
template <PassKind kind>
inline constexpr KeptRunBytes kept_run_bytes_of = derive_kept_run_bytes(kind);

constexpr const KeptRunBytes *kept_run_bytes[KIND_COUNT] = {
    &kept_run_bytes_of<KIND_LITERAL>,
    &kept_run_bytes_of<KIND_SHELL_BARE>,
    &kept_run_bytes_of<KIND_SHELL_QUOTED>,
    &kept_run_bytes_of<KIND_SHELL_UNSAFE_ESCAPES>,
    &kept_run_bytes_of<KIND_SHELL_UNSAFE_MULTIBYTE>,
    &kept_run_bytes_of<KIND_SHELL_UNSAFE_SINGLE_BYTE>,
    &kept_run_bytes_of<KIND_SHELL_UNSAFE_UTF8>,
    &kept_run_bytes_of<KIND_ESCAPING>,
};

// The first byte of the end quote where the pass looks for it and it may
// begin at a lead, else a value that no byte has. One that begins with an
// ASCII byte is out of the plain bytes already.
int lead_of_end_quote(const PassSetup &setup) {
  if (!setup.check_end_quote || setup.end_quote_len == 0)
    return -1;
  unsigned char first = static_cast<unsigned char>(setup.end_quote[0]);
  return first >= 0x80 ? first : -1;
}

} // namespace

bool copy_kept_run(QuotePass &pass) {
  const KeptRunBytes &copied = *kept_run_bytes[pass.accel.kind];
  if (!copied.copies)
    return false;
  if (pass.arg_size == SIZE_MAX)
    pass.arg_size = strlen(pass.arg);
  RunState &run = pass.run;
  KeptDecoderAnswers &kept = *run.kept;
  const PrintableSet &set = *run.printable;
  const bool *plain = pass.accel.plain->of;
  const int stop = lead_of_end_quote(pass.setup);
  const unsigned char *arg = reinterpret_cast<const unsigned char *>(pass.arg);
  const unsigned char *at = arg + run.i;
  const unsigned char *const last = arg + pass.arg_size;
  while (at < last) {
    unsigned byte = at[0];
    if (byte < 0x80) {
      if (!plain[byte])
        break;
      ++at;
      continue;
    }
    if (last - at < 2 || !copied.lead[byte] || !copied.trailing[at[1]] ||
        static_cast<int>(byte) == stop ||
        kept_answer(kept, set, at, 2) != (kept_decoding::two_bytes | kept_decoding::printable_bit))
      break;
    at += 2;
  }
  size_t end = static_cast<size_t>(at - arg);
  if (end == run.i)
    return false;
  copy_unchanged_to(pass, end);
  return true;
}

} // namespace quoting_engine
