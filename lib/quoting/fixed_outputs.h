// The table runs' fixed outputs: what a probe of one byte renders, shared by
// the compiler's derivation of each kind's table (quoting/fixed_outputs.cpp)
// and by the pass that renders the bytes its own set-up changes; and the
// derived tables themselves, made once, in that file alone.
// Nothing outside the quoting module and its tests includes this header.
#ifndef STAVEL_QUOTING_FIXED_OUTPUTS_H
#define STAVEL_QUOTING_FIXED_OUTPUTS_H

#include <cstddef>

#include "quoting/runs.h"

namespace quoting_engine {

// True when a probe's rule has changed nothing of the run that the scan
// keeps but its place, its output and the segment's state. Outside the
// shell, neither double-quote safety nor single quotes are asked about.
static constexpr bool keeps_the_run_state(const PassSetup &setup, const QuotePass &before,
                                          const QuotePass &after) {
  return after.run.counting == before.run.counting &&
         after.out.store_limit == before.out.store_limit &&
         (!setup.shell_mode ||
          (after.run.saw_single_quote == before.run.saw_single_quote &&
           after.run.all_double_quote_safe == before.run.all_double_quote_safe));
}

// What a probe's rule did: written, when it did no more than write its
// output and move the segment's state; and what the rule read.
struct ProbeOutput {
  bool written;
  size_t length;
  bool segment_open_after;
  unsigned char reads;
};

// Applies the effect of the probe's character, the last of its argument of
// probe_size bytes, to the probe, whose output holds at most its store limit.
static constexpr ProbeOutput apply_probe_effect(QuotePass &probe, const Effect &effect,
                                                size_t probe_size) {
  const QuotePass before = probe;
  const size_t out_size = probe.out.store_limit;
  bool written = apply_effect(probe, effect) != Applied::start_over && probe.run.i == probe_size &&
                 probe.out.result_len <= out_size &&
                 keeps_the_run_state(probe.setup, before, probe);
  return {written, probe.out.result_len, probe.run.in_dollar_segment, effect.reads};
}

// One byte's entries in a table of fixed outputs, in each state of the
// segment: the text as its probe rendered it.
struct FixedEntry {
  bool taken;
  unsigned char segment_open_after;
  unsigned char length[2];
  char text[2][fixed_text_size];
};

// Entries are the same where the runs would write the same with them: taken
// alike, and where taken, with the same outputs.
static constexpr bool same_entry(const FixedEntry &a, const FixedEntry &b) {
  if (a.taken != b.taken)
    return false;
  if (!a.taken)
    return true;
  if (a.segment_open_after != b.segment_open_after)
    return false;
  for (int state = 0; state < 2; ++state) {
    if (a.length[state] != b.length[state])
      return false;
    for (unsigned k = 0; k < a.length[state]; ++k)
      if (a.text[state][k] != b.text[state][k])
        return false;
  }
  return true;
}

static constexpr void store_entry(FixedOutputs &fixed, unsigned byte, const FixedEntry &entry) {
  fixed.taken[byte] = entry.taken;
  fixed.segment_open_after[byte] = entry.segment_open_after;
  for (int state = 0; state < 2; ++state) {
    fixed.length[state][byte] = entry.length[state];
    for (unsigned k = 0; k < fixed_text_size; ++k)
      fixed.text[state][byte][k] = entry.text[state][k];
  }
}

static constexpr FixedEntry entry_of(const FixedOutputs &fixed, unsigned byte) {
  FixedEntry entry{};
  entry.taken = fixed.taken[byte];
  entry.segment_open_after = fixed.segment_open_after[byte];
  for (int state = 0; state < 2; ++state) {
    entry.length[state] = fixed.length[state][byte];
    for (unsigned k = 0; k < fixed_text_size; ++k)
      entry.text[state][k] = fixed.text[state][byte][k];
  }
  return entry;
}

// The byte's entries, rendered by render(arg, size, i, in_segment, out) as the
// second byte of a two-byte argument in each of `states` states of the
// segment. Taken where its rule wrote its output alone, the same in every
// state as to the segment after it, and not depending on where it stands:
// on the bytes after it, which the table cannot know; or on its place, when
// it writes something else at the start or as the whole argument than after
// another byte.
template <typename Render>
static constexpr FixedEntry probe_fixed_entry(unsigned char byte, int states,
                                              const Render &render) {
  FixedEntry entry{};
  const char argument[2] = {'x', static_cast<char>(byte)};
  bool taken = true;
  for (int state = 0; taken && state < states; ++state) {
    char *text = entry.text[state];
    ProbeOutput output = render(argument, 2, 1, state != 0, text);
    taken = output.written && output.length != 0 &&
            (state == 0 || output.segment_open_after == entry.segment_open_after) &&
            (output.reads & READS_NEXT) == 0;
    if (taken && (output.reads & (READS_POSITION | READS_WHOLE_ARGUMENT)) != 0) {
      const char alone[1] = {static_cast<char>(byte)};
      char out[fixed_text_size] = {};
      ProbeOutput at_start = render(alone, 1, 0, state != 0, out);
      taken = at_start.written && at_start.length == output.length &&
              at_start.segment_open_after == output.segment_open_after;
      for (size_t k = 0; taken && k < output.length; ++k)
        taken = out[k] == text[k];
    }
    entry.length[state] = static_cast<unsigned char>(taken ? output.length : 0);
    entry.segment_open_after = output.segment_open_after;
  }
  entry.taken = taken;
  return entry;
}

// A byte's entry that the locale's reading decides, in place of the table's.
struct LocaleEntry {
  unsigned char byte;
  FixedEntry entry;
};

// The fixed outputs of a kind of pass that writes them, KIND_ESCAPING or
// KIND_SHELL_UNSAFE_ESCAPES, as the compiler derives them in every set-up of
// the kind that writes its quotes and escapes, with no extra set, no end
// quote looked for and no trigraph rule: the table of the bytes read as
// characters of one byte that are not printable, in a pass that has met a
// single quote; beside it, what differs for a byte read as printable, and
// in a pass that has met none; and the bytes that the pass must render
// itself: those whose entry differs among the set-ups of the kind, or with
// the trigraph rule in force.
struct DerivedFixedOutputs {
  FixedOutputs not_printable;
  LocaleEntry printable[256]; // in the order of their bytes
  int printable_count;
  LocaleEntry before_single_quote[8];
  int before_single_quote_count;
  unsigned char rendered[256];
  int rendered_count;
  unsigned char changed_by_trigraphs[256];
  int changed_by_trigraphs_count;
};

// [shell_mode]
extern const DerivedFixedOutputs derived_fixed_outputs[2];

// The pass's table made by rendering every byte value on a copy of the pass,
// as the pass renders the bytes that its set-up changes: the path that the
// tests hold the derived table against. False when it may not be used.
bool make_fixed_outputs_by_probes(AcceleratedPass &pass);

} // namespace quoting_engine

#endif
