// The quoting engine's table runs: in a long pass of binary data, the output
// of every byte value is looked up in a table, and the runs write from it.
// The table is the pass's kind's, derived by the compiler
// (quoting/fixed_outputs.cpp), with the bytes that the locale and the pass's
// own set-up change found by applying their rules' effects.
#include "quoting/fixed_outputs.h"

#include <cstring>

namespace quoting_engine {
namespace {

// In a pass of octal runs with its quotes written, a byte's output depends on
// nothing but the byte and, in the shell, on whether a $'...' segment is
// open before it, except for the rules below that look at its neighbours. A
// long pass of binary data looks its bytes up in a table of those outputs,
// which the rules themselves fill. In a UTF-8 locale a character that is
// not printable is written as its bytes' escapes, which the table holds too;
// a printable one is left to the runs that copy it.

// The states of a $'...' segment that a pass can be in.
int segment_states(const AcceleratedPass &pass) { return pass.setup.shell_mode ? 2 : 1; }

// The pass's set-up, less the test for the end quote where unchecked.
PassSetup probe_setup(const PassSetup &setup, bool end_quote_checked) {
  PassSetup probed = setup;
  probed.check_end_quote = setup.check_end_quote && end_quote_checked;
  return probed;
}

// Renders the character at probe_arg[index], the argument's last, on a copy
// of the pass, in a state of the segment, into out; without the test for the
// end quote where end_quote_checked is false.
ProbeOutput render_probe(const AcceleratedPass &pass, const char *probe_arg, size_t probe_size,
                         size_t index, bool in_dollar_segment, const CharacterReading *reading,
                         char *out, size_t out_size, bool end_quote_checked = true) {
  QuotePass probe = {probe_setup(pass.setup, end_quote_checked),
                     {out, 0, out_size, pass.out.saved_limit},
                     probe_arg,
                     probe_size,
                     pass.run,
                     reading};
  probe.run.i = index;
  probe.run.in_dollar_segment = in_dollar_segment;
  Effect effect = character_effect(probe, static_cast<unsigned char>(probe_arg[index]));
  return apply_probe_effect(probe, effect, probe_size);
}

// The byte's entries in the pass, rendered by its rules as the locale reads
// the byte; without the test for the end quote where end_quote_checked is
// false.
FixedEntry rendered_entry(const AcceleratedPass &pass, unsigned char byte, bool end_quote_checked) {
  return probe_fixed_entry(byte, segment_states(pass),
                           [&pass, end_quote_checked](const char *arg, size_t size, size_t i,
                                                      bool in_segment, char *out) {
                             return render_probe(pass, arg, size, i, in_segment, nullptr, out,
                                                 fixed_text_size, end_quote_checked);
                           });
}

// The table's output for bytes, from the state the segment is in, appended
// to out; false when the table does not take them all.
bool append_fixed_outputs(const FixedOutputs &fixed, const unsigned char *bytes, size_t length,
                          unsigned state, char *out, size_t &produced, size_t out_size) {
  for (size_t k = 0; k < length; ++k) {
    size_t text_len = fixed.length[state][bytes[k]];
    if (!fixed.taken[bytes[k]] || produced + text_len > out_size)
      return false;
    memcpy(out + produced, fixed.text[state][bytes[k]], text_len);
    produced += text_len;
    state = fixed.segment_open_after[bytes[k]];
  }
  return true;
}

// In a UTF-8 locale: true when the rules write a character that is not
// printable, of two and of three bytes, as the table writes its bytes.
bool writes_unprintable_characters_bytewise(const AcceleratedPass &pass) {
  const unsigned char *const characters[] = {
      reinterpret_cast<const unsigned char *>("x\xC2\x80"),
      reinterpret_cast<const unsigned char *>("x\xE0\xA0\x80")};
  for (const unsigned char *character : characters) {
    size_t length = strlen(reinterpret_cast<const char *>(character)) - 1;
    const CharacterReading reading = {length, false, true};
    for (int state = 0; state < segment_states(pass); ++state) {
      char by_rule[32], by_table[32];
      ProbeOutput output = render_probe(pass, reinterpret_cast<const char *>(character), length + 1,
                                        1, state != 0, &reading, by_rule, sizeof by_rule);
      size_t produced = 0;
      if (!output.written ||
          !append_fixed_outputs(pass.accel.fixed, character + 1, length,
                                static_cast<unsigned>(state), by_table, produced, sizeof by_table))
        return false;
      if (produced != output.length || memcmp(by_rule, by_table, produced) != 0)
        return false;
    }
  }
  return true;
}

// In a UTF-8 locale: finds how the rules write a printable character of two,
// three and four bytes after another byte, in each state of the segment:
// the same text before its bytes, whatever its length, and then the bytes
// unchanged, reading nothing around it, with no segment open after it.
bool find_how_characters_are_copied(AcceleratedPass &pass) {
  Accelerators &fixed = pass.accel;
  if (!derived.copies_printable_utf8[pass.accel.kind])
    return false;
  const char *const characters[] = {"x\xC3\xA9", "x\xE6\x96\x87", "x\xF0\x9F\x98\x80"};
  for (int state = 0; state < segment_states(pass); ++state)
    for (size_t c = 0; c < sizeof characters / sizeof characters[0]; ++c) {
      const char *character = characters[c];
      size_t length = strlen(character) - 1;
      const CharacterReading reading = {length, true, true};
      char out[fixed_text_size + 4];
      ProbeOutput output =
          render_probe(pass, character, length + 1, 1, state != 0, &reading, out, sizeof out);
      if (!output.written || output.segment_open_after || output.length < length ||
          (output.reads & (READS_NEXT | READS_POSITION | READS_WHOLE_ARGUMENT)) != 0 ||
          memcmp(out + output.length - length, character + 1, length) != 0)
        return false;
      size_t before = output.length - length;
      if (c == 0) {
        fixed.before_character_length[state] = static_cast<unsigned char>(before);
        memcpy(fixed.before_character[state], out, before);
      } else if (before != fixed.before_character_length[state] ||
                 memcmp(fixed.before_character[state], out, before) != 0) {
        return false;
      }
    }
  return true;
}

// In a UTF-8 locale: the first byte of an end quote that begins with a
// printable character of two bytes or more, else 0. Wherever such an end
// quote begins, a table run meets that character and, as it does at every
// printable character, ends or tests whether the end quote begins there
// (table_run_copies, take_character); so the table may take the byte for
// the places where the end quote does not begin, as the rules write it
// there. Binary data has one such byte in 256, and each would leave the
// run.
unsigned char end_quote_lead_taken(const AcceleratedPass &pass) {
  const PassSetup &setup = pass.setup;
  if (pass.run.single_byte_locale || !setup.check_end_quote || utf8_run_stop(setup).length == 0)
    return 0;
  const QuotePass quote = {setup,    pass.out, setup.end_quote, setup.end_quote_len,
                           pass.run, nullptr};
  const CharacterReading reading = read_utf8_character(quote, 0);
  return reading.decoded && reading.printable && reading.length >= 2
             ? static_cast<unsigned char>(setup.end_quote[0])
             : 0;
}

// The table's entries made usable: how wide they are, and in a UTF-8
// locale how its runs take characters of more than one byte. False when
// the table may not be used after all.
bool finish_fixed_outputs(AcceleratedPass &pass) {
  FixedOutputs &fixed = pass.accel.fixed;
  fixed.widest = 0;
  for (int state = 0; state < segment_states(pass); ++state)
    for (unsigned byte = 0; byte < 256; ++byte)
      if (fixed.taken[byte] && fixed.length[state][byte] > fixed.widest)
        fixed.widest = fixed.length[state][byte];
  bool usable = pass.run.single_byte_locale || writes_unprintable_characters_bytewise(pass);
  pass.accel.copies_characters =
      usable && !pass.run.single_byte_locale && find_how_characters_are_copied(pass);
  fixed.in_steps = usable && !pass.run.single_byte_locale && utf8_vector_steps_available();
  if (fixed.in_steps)
    fixed.taken_by_nibbles = byte_nibble_set_of(fixed.taken);
  pass.accel.fixed_outputs = usable ? FixedOutputsState::made : FixedOutputsState::refused;
  return usable;
}

// Renders the byte into its entry of the pass's table. The end quote's first
// byte, where end_quote_lead_taken allows, is rendered without the test for
// the end quote, which the runs make themselves.
void render_entry(AcceleratedPass &pass, unsigned char byte, unsigned char lead_taken) {
  store_entry(pass.accel.fixed, byte, rendered_entry(pass, byte, byte != lead_taken));
}

// Whether the locale reads the byte as a printable character of one byte,
// where it ends an argument: as the rules would read it in a probe.
bool reads_printable_alone(const AcceleratedPass &pass, unsigned char byte) {
  if (pass.run.single_byte_locale)
    return printable_in_single_byte_locale(pass.run.ctype_table, byte);
  char32_t decoded = 0;
  const size_t result = decode_utf8_char(&decoded, &byte, 1);
  return reading_of_result(pass.run, result, decoded, reinterpret_cast<const char *>(&byte), 1)
      .printable;
}

// Renders the bytes that the pass's own set-up changes from its kind's: the
// end quote's first byte, the members of the extra set where it counts, the
// bytes that the trigraph rule changes; and those that the compiler leaves
// to each pass.
void render_entries_of_the_pass(AcceleratedPass &pass, const DerivedFixedOutputs &derived_outputs) {
  const PassSetup &setup = pass.setup;
  const unsigned char lead_taken = end_quote_lead_taken(pass);
  for (int k = 0; k < derived_outputs.rendered_count; ++k)
    render_entry(pass, derived_outputs.rendered[k], lead_taken);
  if (setup.check_end_quote && setup.end_quote_len != 0 && setup.end_quote[0] != '\0' &&
      static_cast<unsigned char>(setup.end_quote[0]) != lead_taken)
    render_entry(pass, static_cast<unsigned char>(setup.end_quote[0]), lead_taken);
  if (setup.extra_counts && setup.extra_quoted != nullptr)
    for (unsigned w = 0; w < 8; ++w)
      for (uint32_t bits = setup.extra_quoted[w]; bits != 0; bits &= bits - 1) {
        const unsigned byte = w * 32 + static_cast<unsigned>(__builtin_ctz(bits));
        if (byte != 0)
          render_entry(pass, static_cast<unsigned char>(byte), lead_taken);
      }
  if (splits_trigraphs(setup))
    for (int k = 0; k < derived_outputs.changed_by_trigraphs_count; ++k)
      render_entry(pass, derived_outputs.changed_by_trigraphs[k], lead_taken);
}

} // namespace

// Renders every other byte value on a copy of the pass, as the second byte of
// a two-byte argument, in each state of the segment, into its table entry.
bool make_fixed_outputs_by_probes(AcceleratedPass &pass) {
  FixedOutputs &fixed = pass.accel.fixed;
  const unsigned char lead_taken = end_quote_lead_taken(pass);
  // NUL ends an unmeasured argument: no run may go past it.
  store_entry(fixed, 0, FixedEntry{});
  for (unsigned byte = 1; byte < 256; ++byte)
    render_entry(pass, static_cast<unsigned char>(byte), lead_taken);
  return finish_fixed_outputs(pass);
}

// The kind's table, derived by the compiler (quoting/fixed_outputs.cpp),
// with the entries that the locale decides as it reads each byte, and the
// bytes that the pass's own set-up changes rendered by the rules. Where a
// locale is read otherwise than byte by byte or as UTF-8, every byte is
// rendered.
bool make_fixed_outputs(AcceleratedPass &pass) {
  if (!pass.run.single_byte_locale && !(pass.run.reader_ready && pass.run.utf8))
    return make_fixed_outputs_by_probes(pass);
  const DerivedFixedOutputs &derived_outputs = derived_fixed_outputs[pass.setup.shell_mode];
  FixedOutputs &fixed = pass.accel.fixed;
  fixed = derived_outputs.not_printable;
  // In UTF-8 no byte from 80 up is a character alone; the entries are in
  // the order of their bytes.
  const unsigned printable_below = pass.run.single_byte_locale ? 256 : 0x80;
  for (int k = 0; k < derived_outputs.printable_count; ++k) {
    const LocaleEntry &printable = derived_outputs.printable[k];
    if (printable.byte >= printable_below)
      break;
    if (reads_printable_alone(pass, printable.byte))
      store_entry(fixed, printable.byte, printable.entry);
  }
  if (!pass.run.saw_single_quote)
    for (int k = 0; k < derived_outputs.before_single_quote_count; ++k)
      store_entry(fixed, derived_outputs.before_single_quote[k].byte,
                  derived_outputs.before_single_quote[k].entry);
  render_entries_of_the_pass(pass, derived_outputs);
  return finish_fixed_outputs(pass);
}

namespace {

// A character that may be longer than one byte, as a table run in a UTF-8
// locale takes it: its length, and whether it is printable (copied, not
// written from the table); a length of 0 for one that the run leaves to the
// rules.
struct TableRunCharacter {
  size_t length;
  bool printable;
};

// Only a byte from C0 up followed by a continuation byte can start a
// character of more than one byte; any other byte that the table takes is a
// character alone, or all that the decoder takes of one.
[[gnu::noinline]] TableRunCharacter utf8_character_in_table_run(const AcceleratedPass &pass,
                                                                size_t i, size_t limit) {
  const unsigned char *arg = reinterpret_cast<const unsigned char *>(pass.arg);
  CharacterReading reading = read_utf8_character(pass, i);
  size_t length = reading.length;
  if (reading.printable || length == 1)
    return {length, reading.printable};
  if (length > limit - i)
    return {0, false};
  for (size_t k = 1; k < length; ++k)
    if (!pass.accel.fixed.taken[arg[i + k]])
      return {0, false};
  return {length, false};
}

// The end of a run that the table writes, and whether a printable character
// follows it there.
struct TableRunEnd {
  size_t end;
  bool at_printable;
  // Printable characters within the run, which it copies (as its kind of
  // pass does) rather than end at each.
  unsigned copied_count;
  size_t copied_at[32];
  unsigned char copied_length[32];
};

// True when a table run may copy the printable character at i, of two bytes
// or more, as copy_utf8_run would: utf8_copied_length takes such a
// character, whose printability the run has read in the pass's set, where
// the end quote does not begin.
bool table_run_copies(const AcceleratedPass &pass, size_t i) {
  const unsigned char *at = reinterpret_cast<const unsigned char *>(pass.arg) + i;
  const unsigned char *last = reinterpret_cast<const unsigned char *>(pass.arg) + pass.arg_size;
  return pass.accel.copies_characters && !stop_begins_at(at, last, utf8_run_stop(pass.setup));
}

// The characters of two and three bytes that a table run takes in its
// stride, copied as table_run_copies allows.
TakenCharacters taken_characters_of(const AcceleratedPass &pass, TableRunEnd &run_end) {
  return {pass.run.printable,        pass.accel.copies_characters,
          utf8_run_stop(pass.setup), reinterpret_cast<const unsigned char *>(pass.arg),
          run_end.copied_at,         run_end.copied_length,
          &run_end.copied_count,     sizeof run_end.copied_length};
}

// In a UTF-8 locale, the end of the run from i on, below limit, of bytes that
// the table takes, and of characters that it writes whole. The common case,
// a byte that starts no character of two bytes or more, is a short loop of
// its own with every value in a register: out of line, for 32-bit x86 has few.
[[gnu::noinline]] void utf8_table_run_end(const AcceleratedPass &pass, size_t i, size_t limit,
                                          TableRunEnd &run_end) {
  const unsigned char *const arg = reinterpret_cast<const unsigned char *>(pass.arg);
  const bool *const taken = pass.accel.fixed.taken;
  // The byte after each one is read before last.
  const unsigned char *const last = arg + (limit < pass.arg_size ? limit : pass.arg_size - 1);
  const unsigned char *const end = arg + pass.arg_size;
  const unsigned char *at = arg + i;
  // The steps read thirty-two bytes ahead: only within an argument whose
  // length is known (an unmeasured one may end at any NUL, which the table
  // does not take).
  const ByteNibbleSet *taken_in_steps = pass.accel.fixed.in_steps && pass.arg_size != SIZE_MAX
                                            ? &pass.accel.fixed.taken_by_nibbles
                                            : nullptr;
  TakenCharacters characters = taken_characters_of(pass, run_end);
  for (;;) {
    // A character taken whole may have ended past last; the walk sees to it.
    at = lone_bytes_run_end(at, last, end, taken, taken_in_steps, characters);
    if (at >= last || !taken[*at])
      break;
    size_t i = static_cast<size_t>(at - arg);
    TableRunCharacter character = utf8_character_in_table_run(pass, i, limit);
    if (character.printable && run_end.copied_count < sizeof run_end.copied_length &&
        character.length <= limit - i && table_run_copies(pass, i)) {
      run_end.copied_at[run_end.copied_count] = i;
      run_end.copied_length[run_end.copied_count++] = static_cast<unsigned char>(character.length);
    } else if (character.printable || character.length == 0) {
      run_end.end = i;
      run_end.at_printable = character.printable;
      return;
    }
    at += character.length;
  }
  // A last byte of the argument is a character alone.
  if (at == last && static_cast<size_t>(at - arg) < limit && taken[*at])
    ++at;
  run_end.end = static_cast<size_t>(at - arg);
}

// The end of a run of a single-byte locale, whose bytes the table takes, from
// `from` on: out of line and aligned, so that its short loop keeps its place
// within a cache line whatever the code around its callers becomes (inlined,
// a change elsewhere in this file once moved it across a line and cost the
// table runs of "C" a twentieth of their speed).
[[gnu::noinline, gnu::aligned(64)]] size_t
single_byte_table_run_end(const bool *taken, const unsigned char *arg, size_t from, size_t limit) {
  return run_end_in(taken, arg, from, limit);
}

// The end of the run at i that the table writes: i when there is none.
void find_table_run_end(const AcceleratedPass &pass, TableRunEnd &run_end) {
  size_t limit = run_limit(pass);
  run_end.at_printable = false;
  run_end.copied_count = 0;
  if (!pass.run.single_byte_locale)
    return utf8_table_run_end(pass, pass.run.i, limit, run_end);
  const unsigned char *arg = reinterpret_cast<const unsigned char *>(pass.arg);
  run_end.end = single_byte_table_run_end(pass.accel.fixed.taken, arg, pass.run.i + 1, limit);
}

[[gnu::noinline, gnu::aligned(64)]] char *
store_fixed_entries_in_segments(const FixedOutputs &fixed, const unsigned char *from,
                                const unsigned char *stop, char *to, unsigned &state_before) {
  unsigned state = state_before;
  for (; from < stop; ++from) {
    memcpy(to, fixed.text[state][*from], fixed_text_size);
    to += fixed.length[state][*from];
    state = fixed.segment_open_after[*from];
  }
  state_before = state;
  return to;
}

// Stores the entries of the bytes from `from` to stop at to, each whole, width
// bytes of it, and returns the end of their outputs. What lies past a byte's
// output is overwritten by the outputs that follow. Outside the shell the
// segment's state stays closed, and the outputs are at most four bytes long.
// The loop with segments is out of line, with the state in a local, where it
// keeps every value in a register whatever the code around its caller needs.
template <size_t width, bool segments>
char *store_fixed_entries(const FixedOutputs &fixed, const unsigned char *from,
                          const unsigned char *stop, char *to, unsigned &state) {
  if (!segments) {
    for (; from < stop; ++from) {
      memcpy(to, fixed.text[0][*from], width);
      to += fixed.length[0][*from];
    }
    return to;
  }
  return store_fixed_entries_in_segments(fixed, from, stop, to, state);
}

// Where a table run's output goes, and how its entries are stored.
struct TableOutput {
  char *out;
  size_t room;
  size_t produced;
  unsigned state; // of the $'...' segment
  bool short_entries;
  size_t width; // of a whole store
};

// True when a whole store fits in the room left.
bool whole_store_fits(const TableOutput &output, size_t width) {
  return output.produced <= output.room && output.room - output.produced >= width;
}

// Stores the entries of the bytes from i to stop whole, while there is room:
// each stretch ends where its bytes could need more than the room left.
size_t store_entries_whole(const FixedOutputs &fixed, const unsigned char *arg, size_t i,
                           size_t stop, TableOutput &output) {
  while (i < stop && whole_store_fits(output, output.width)) {
    size_t stretch = (output.room - output.produced) / output.width;
    const unsigned char *from = arg + i;
    const unsigned char *to_stop = arg + (stop - i <= stretch ? stop : i + stretch);
    char *to = output.out + output.produced;
    to = output.short_entries
             ? store_fixed_entries<4, false>(fixed, from, to_stop, to, output.state)
             : store_fixed_entries<fixed_text_size, true>(fixed, from, to_stop, to, output.state);
    output.produced = static_cast<size_t>(to - output.out);
    i = static_cast<size_t>(to_stop - arg);
  }
  return i;
}

// Stores length bytes of text exactly at out + produced, as far as room
// goes, and returns the new produced. Byte by byte: a copy of a length not
// known in advance would be a call or a string instruction, each slower than
// these few bytes. The output's fields come as values: a store through a char
// pointer could otherwise be taken to change them, and they would be read
// from memory again after every byte.
size_t store_exactly_at(char *out, size_t room, size_t produced, const char *text, size_t length) {
  for (; length > 0; --length, ++produced, ++text)
    if (produced < room)
      out[produced] = *text;
  return produced;
}

void store_exactly(const char *text, size_t length, TableOutput &output) {
  output.produced = store_exactly_at(output.out, output.room, output.produced, text, length);
}

void store_entries_exactly(const FixedOutputs &fixed, const unsigned char *arg, size_t i,
                           size_t end, TableOutput &output) {
  char *const out = output.out;
  const size_t room = output.room;
  size_t produced = output.produced;
  unsigned state = output.state;
  for (; i < end; ++i) {
    produced = store_exactly_at(out, room, produced, fixed.text[state][arg[i]],
                                fixed.length[state][arg[i]]);
    state = fixed.segment_open_after[arg[i]];
  }
  output.produced = produced;
  output.state = state;
}

// Where a table run at the pass's i writes, and how.
TableOutput table_output_of(const AcceleratedPass &pass) {
  TableOutput output;
  output.room = store_room(pass.out);
  output.out = output.room != 0 ? pass.out.buffer + pass.out.result_len : nullptr;
  output.produced = 0;
  output.state = pass.run.in_dollar_segment;
  output.short_entries = !pass.setup.shell_mode && pass.accel.fixed.widest <= 4;
  output.width = output.short_entries ? 4 : fixed_text_size;
  return output;
}

// The end of the bytes of a run that ends at end, from i, whose successors
// are known to be stored, so that their entries may be stored whole.
size_t whole_stores_end(const TableOutput &output, size_t i, size_t end) {
  return end - i > output.width - 1 ? end - (output.width - 1) : i;
}

// Stores the entries of the bytes from i to stop: whole before whole_end,
// while there is room, and exactly from there.
[[gnu::always_inline]] inline void store_table_stretch(const FixedOutputs &fixed,
                                                       const unsigned char *arg, size_t i,
                                                       size_t stop, size_t whole_end,
                                                       TableOutput &output) {
  i = store_entries_whole(fixed, arg, i, stop < whole_end ? stop : whole_end, output);
  // Out of line, and called for the last bytes of a run alone: not for each
  // stretch between two copied characters.
  if (i != stop)
    store_entries_exactly(fixed, arg, i, stop, output);
}

// store_table_stretch for a stretch between two characters that a run
// copies, a few dozen bytes of binary data: where the whole stores of its
// short entries fit the room left, in a loop of their own here, not in a
// call of store_entries_whole for each stretch.
[[gnu::always_inline]] inline void store_table_stretch_between_characters(const FixedOutputs &fixed,
                                                                          const unsigned char *arg,
                                                                          size_t i, size_t stop,
                                                                          size_t whole_end,
                                                                          TableOutput &output) {
  const size_t whole_stop = stop < whole_end ? stop : whole_end;
  if (output.short_entries && i < whole_stop && output.produced <= output.room &&
      whole_stop - i <= (output.room - output.produced) / 4) {
    char *to = store_fixed_entries<4, false>(fixed, arg + i, arg + whole_stop,
                                             output.out + output.produced, output.state);
    output.produced = static_cast<size_t>(to - output.out);
    i = whole_stop;
  }
  if (i != stop)
    store_table_stretch(fixed, arg, i, stop, whole_end, output);
}

void finish_table_run(AcceleratedPass &pass, const TableOutput &output, size_t end) {
  pass.out.result_len = add_saturated(pass.out.result_len, output.produced);
  pass.run.in_dollar_segment = output.state != 0;
  pass.run.i = end;
}

// write_from_table where the run copies printable characters: the stretches
// of table entries between them, and each character unchanged after the
// close of a segment that is open. Out of line, so that the common run, of
// table entries alone, keeps its registers.
[[gnu::noinline]] void write_from_table_around_characters(AcceleratedPass &pass,
                                                          const TableRunEnd &run_end) {
  const unsigned char *arg = reinterpret_cast<const unsigned char *>(pass.arg);
  const FixedOutputs &fixed = pass.accel.fixed;
  TableOutput output = table_output_of(pass);
  size_t i = pass.run.i;
  const size_t whole_end = whole_stores_end(output, i, run_end.end);
  for (unsigned next = 0; next < run_end.copied_count; ++next) {
    size_t table_end = run_end.copied_at[next];
    store_table_stretch_between_characters(fixed, arg, i, table_end, whole_end, output);
    store_exactly(pass.accel.before_character[output.state],
                  pass.accel.before_character_length[output.state], output);
    output.state = 0;
    size_t length = run_end.copied_length[next];
    const char *character = pass.arg + table_end;
    if (table_end + 4 <= whole_end && whole_store_fits(output, 4)) {
      memcpy(output.out + output.produced, character, 4);
      output.produced += length;
    } else {
      store_exactly(character, length, output);
    }
    i = table_end + length;
  }
  store_table_stretch(fixed, arg, i, run_end.end, whole_end, output);
  finish_table_run(pass, output, run_end.end);
}

// Writes the run from i to the run's end from the table, and copies the
// printable characters within it. While there is room, each byte's entry,
// and each character with the bytes after it, is stored whole; what lies past
// its output is overwritten by the outputs that follow. So what lies within
// the run's last bytes, whose successors are not known to be stored, is
// stored exactly.
void write_from_table(AcceleratedPass &pass, const TableRunEnd &run_end) {
  if (run_end.copied_count != 0)
    return write_from_table_around_characters(pass, run_end);
  TableOutput output = table_output_of(pass);
  const size_t i = pass.run.i;
  store_table_stretch(pass.accel.fixed, reinterpret_cast<const unsigned char *>(pass.arg), i,
                      run_end.end, whole_stores_end(output, i, run_end.end), output);
  finish_table_run(pass, output, run_end.end);
}

} // namespace

// Writes the run at i from the table; false when there is none. In a UTF-8
// locale the run goes on past the printable text among the bytes, in a kind
// of pass that copies it, rather than end at each character.
bool write_fixed_run(AcceleratedPass &pass) {
  bool written = false;
  for (;;) {
    TableRunEnd run_end;
    find_table_run_end(pass, run_end);
    if (run_end.end != pass.run.i) {
      write_from_table(pass, run_end);
      written = true;
    }
    if (!run_end.at_printable || !derived.copies_printable_utf8[pass.accel.kind] ||
        !copy_utf8_run(pass))
      return written;
    written = true;
  }
}

} // namespace quoting_engine
