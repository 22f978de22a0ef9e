#include "translation.h"

#include <clocale>
#include <cstring>
#include <libintl.h>

namespace {

// A format that takes more arguments than this is not compared, and its
// translations are never used; the package's largest takes nine.
constexpr unsigned largest_argument_count = 32;

// Wide enough for any column that a translation may line up, small enough
// that a wrong number cannot make one line of output megabytes long.
constexpr unsigned largest_field_size = 1024;

// What printf reads for one argument: the kind of conversion and the length
// modifier in front of it. Two conversions that read the same type are
// equal. The kind 0 marks a position that no conversion has taken.
struct ArgumentType {
  char kind;   // 'i' signed integer, 'u' unsigned integer, 'f' floating,
               // 'c' character, 's' string, 'p' pointer
  char length; // 0, or 'H' (hh), 'h', 'l', 'q' (ll, L, q), 'j', 'z' (z, Z), 't'
  bool operator==(const ArgumentType &) const = default;
};

constexpr ArgumentType no_argument = {0, 0};

// A width or precision given as "*" is an int.
constexpr ArgumentType field_size_argument = {'i', 0};

// How a format picks its arguments: in sequence, or by "%N$" numbers. printf
// cannot mix the two.
enum class Numbering { not_yet_known, sequential, numbered };

// The arguments that a format takes, by position from 0.
struct ArgumentList {
  ArgumentType types[largest_argument_count];
  unsigned count; // one past the highest position taken
  unsigned limit; // no position may reach it
  Numbering numbering;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_flag(char c) { return c != '\0' && strchr("-+ #0'I", c) != nullptr; }

// Reads the decimal digits at text; false when their value exceeds largest.
bool read_number(const char *&text, unsigned largest, unsigned &value) {
  value = 0;
  for (; is_digit(*text); ++text) {
    value = value * 10 + static_cast<unsigned>(*text - '0');
    if (value > largest)
      return false;
  }
  return true;
}

// An argument number "N$" at text, read when there is one; number stays 0
// when there is none. The digits of a width that follows no number are left
// for the width. False for a number outside 1 .. limit.
bool read_argument_number(const char *&text, unsigned limit, unsigned &number) {
  number = 0;
  if (*text < '1' || *text > '9')
    return true;
  const char *end = text;
  while (is_digit(*end))
    ++end;
  if (*end != '$')
    return true;
  if (!read_number(text, limit, number) || number == 0)
    return false;
  ++text;
  return true;
}

// Records that the format takes an argument of type at number (0: the next
// one in sequence). False when the format mixes numbered and unnumbered
// arguments, passes the list's limit, or takes one number with two types.
bool take_argument(ArgumentList &list, unsigned number, ArgumentType type) {
  Numbering numbering = number == 0 ? Numbering::sequential : Numbering::numbered;
  if (list.numbering == Numbering::not_yet_known)
    list.numbering = numbering;
  else if (list.numbering != numbering)
    return false;

  unsigned index = number == 0 ? list.count : number - 1;
  if (index >= list.limit)
    return false;
  if (list.types[index] != no_argument && list.types[index] != type)
    return false;
  list.types[index] = type;
  if (index >= list.count)
    list.count = index + 1;
  return true;
}

// A width or precision: digits, or "*" or "*N$", which take an int argument.
bool read_field(const char *&text, ArgumentList &list) {
  if (*text != '*') {
    unsigned size;
    return read_number(text, largest_field_size, size);
  }
  ++text;
  unsigned number;
  return read_argument_number(text, list.limit, number) &&
         take_argument(list, number, field_size_argument);
}

char read_length_modifier(const char *&text) {
  char first = *text;
  switch (first) {
  case 'h':
  case 'l':
    ++text;
    if (*text != first)
      return first;
    ++text;
    return first == 'h' ? 'H' : 'q';
  case 'L':
  case 'q':
    ++text;
    return 'q';
  case 'z':
  case 'Z':
    ++text;
    return 'z';
  case 'j':
  case 't':
    ++text;
    return first;
  default:
    return 0;
  }
}

// The argument that a conversion with the length modifier reads: no_argument
// for "%m", which prints the text of errno. False for a conversion that this
// check refuses: "%n", which stores through its argument, and any character
// that printf would not take as a conversion with that modifier.
bool conversion_argument(char conversion, char length, ArgumentType &type) {
  switch (conversion) {
  case 'd':
  case 'i':
    type = {'i', length};
    return true;
  case 'o':
  case 'u':
  case 'x':
  case 'X':
    type = {'u', length};
    return true;
  case 'e':
  case 'E':
  case 'f':
  case 'F':
  case 'g':
  case 'G':
  case 'a':
  case 'A':
    // "l" changes nothing here; "L" and "q" mean long double.
    if (length == 'l')
      length = 0;
    type = {'f', length};
    return length == 0 || length == 'q';
  case 'c':
  case 's':
    type = {conversion, length};
    return length == 0 || length == 'l';
  case 'C':
  case 'S':
    type = {conversion == 'C' ? 'c' : 's', 'l'};
    return length == 0;
  case 'p':
    type = {'p', 0};
    return length == 0;
  case 'm':
    type = no_argument;
    return length == 0;
  case 'n':
  default:
    return false;
  }
}

// One conversion, text just past its "%" (not a "%%"): the argument number,
// flags, width, precision, length modifier and conversion character.
bool read_conversion(const char *&text, ArgumentList &list) {
  unsigned number;
  if (!read_argument_number(text, list.limit, number))
    return false;
  while (is_flag(*text))
    ++text;
  if (!read_field(text, list))
    return false;
  if (*text == '.') {
    ++text;
    if (!read_field(text, list))
      return false;
  }
  char length = read_length_modifier(text);
  ArgumentType type;
  if (!conversion_argument(*text, length, type))
    return false;
  ++text;
  if (type == no_argument)
    return number == 0;
  return take_argument(list, number, type);
}

// Fills list with the arguments that format takes. False when the format is
// not one that checked_format compares; numbered arguments must leave no
// number out, since printf could not know the type of a skipped one.
bool list_arguments(const char *format, ArgumentList &list) {
  for (const char *text = strchr(format, '%'); text != nullptr; text = strchr(text, '%')) {
    ++text;
    if (*text == '%')
      ++text;
    else if (!read_conversion(text, list))
      return false;
  }
  for (unsigned index = 0; index < list.count; ++index)
    if (list.types[index] == no_argument)
      return false;
  return true;
}

} // namespace

const char *checked_format(const char *original, const char *translation) {
  // The lookup hands back its argument when there is no translation.
  if (translation == nullptr)
    return original;
  translation = translation_or_original(original, translation);
  if (translation == original)
    return original;

  ArgumentList expected = {};
  expected.limit = largest_argument_count;
  if (!list_arguments(original, expected))
    return original;
  // A translation may not take an argument that the original does not pass.
  ArgumentList found = {};
  found.limit = expected.count;
  if (!list_arguments(translation, found) || found.count != expected.count)
    return original;
  for (unsigned index = 0; index < expected.count; ++index)
    if (found.types[index] != expected.types[index])
      return original;
  return translation;
}

const char *library_format(const char *original) {
  return checked_format(original, library_text(original));
}

const char *program_format(const char *original) {
  return checked_format(original, program_text(original));
}
