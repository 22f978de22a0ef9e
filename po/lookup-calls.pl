#!/usr/bin/perl
# Rewrites preprocessed sources (in place) so that every catalogue lookup with
# a message id that the code spells out reads as
#     dcgettext("DOMAIN", "message id", ...)
# for xgettext, with DOMAIN "(default)" for the program's default domain:
#
#  - A function whose first parameter is a string that its body looks up,
#    `dcgettext(DOMAIN, parameter, ...)` or through another wrapper, is a
#    lookup wrapper; each call of it becomes a dcgettext call with the
#    wrapper's domain. The wrappers are collected from all the files first,
#    since a wrapper of the library is called from the program.
#  - A domain or message id given as a constant of the same file
#    (`constexpr char opening_mark_id[] = "`";`) is replaced by its string.
#  - A null domain becomes "(default)".
#
#   perl po/lookup-calls.pl FILE.ii...
use strict;
use warnings;

# Notes for translators on the ids that a wrapper looks up, put where xgettext
# takes them from (a comment just before the call).
my %wrapper_notes = (
  localized_person_name =>
    'This is a proper name. Give it in the letters of the language, for example with its diacritics.',
);

my $string = qr/"(?:[^"\\\n]|\\.)*"/;
my $null_domain = qr/(?:nullptr|__null|0|\(\(void\s*\*\)\s*0\))/;
my $braces = qr/(\{(?:[^{}]++|(?-1))*+\})/;

my %text;
for my $file (@ARGV) {
  open(my $in, '<', $file) or die "$file: $!\n";
  local $/;
  $text{$file} = <$in>;
  close($in);
}

# The constant strings of a file, by name.
sub constants {
  my ($source) = @_;
  my %value;
  while ($source =~ /\b(\w+)\s*(?:\[\s*\d*\s*\])?\s*=\s*($string)\s*;/g) {
    $value{$1} //= $2;
  }
  return \%value;
}

# A domain expression as a string literal, or undef when it names none.
sub domain_literal {
  my ($expression, $constants) = @_;
  $expression =~ s/^\s+|\s+$//g;
  return '"(default)"' if $expression =~ /^$null_domain$/;
  return $expression if $expression =~ /^$string$/;
  return $constants->{$expression} if exists $constants->{$expression};
  return undef;
}

# A wrapper may look its parameter up through another wrapper; the search
# goes on until a round finds no new one.
my %wrapper_domain;
for (my $found = 1; $found;) {
  $found = 0;
  for my $file (@ARGV) {
    my $constants = constants($text{$file});
    while ($text{$file} =~ /\b(\w+)\s*\(\s*const\s+char\s*\*\s*(\w+)\s*(?:,[^;{}()]*)?\)\s*(?:const\s*)?(?:noexcept\s*)?$braces/g) {
      my ($name, $parameter, $body) = ($1, $2, $3);
      next if $name eq 'dcgettext';
      my $domain;
      if ($body =~ /\bdcgettext\s*\(\s*([^,()]+?)\s*,\s*\Q$parameter\E\s*,/) {
        $domain = domain_literal($1, $constants);
        die "lookup-calls: the domain of $name in $file is not a constant\n" unless defined $domain;
      } else {
        for my $wrapper (keys %wrapper_domain) {
          $domain = $wrapper_domain{$wrapper} if $body =~ /\b\Q$wrapper\E\s*\(\s*\Q$parameter\E\s*\)/;
        }
        next unless defined $domain;
      }
      if (exists $wrapper_domain{$name}) {
        die "lookup-calls: $name looks up in $wrapper_domain{$name} and in $domain\n"
          if $wrapper_domain{$name} ne $domain;
        next;
      }
      $wrapper_domain{$name} = $domain;
      $found = 1;
    }
  }
}

for my $file (@ARGV) {
  my $source = $text{$file};
  for my $name (keys %wrapper_domain) {
    my $note = exists $wrapper_notes{$name} ? "/* TRANSLATORS: $wrapper_notes{$name} */ " : '';
    # The definition itself turns into nonsense that holds no string literal.
    $source =~ s/\b\Q$name\E(\s*)\(/$note dcgettext$1($wrapper_domain{$name}, /g;
  }
  my $constants = constants($source);
  # An argument: adjacent string literals, or anything without commas.
  my $argument = qr/(?:$string\s*)+|[^,()"]+?/;
  $source =~ s{\bdcgettext(\s*)\(\s*($argument)\s*,\s*($argument)\s*,}{
    my ($space, $domain, $id) = ($1, $2, $3);
    my $literal_domain = domain_literal($domain, $constants) // $domain;
    my $literal_id = $id =~ /^\w+$/ && exists $constants->{$id} ? $constants->{$id} : $id;
    "dcgettext$space($literal_domain, $literal_id,"
  }ge;
  open(my $out, '>', $file) or die "$file: $!\n";
  print $out $source;
  close($out);
}
