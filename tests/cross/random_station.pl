#!/usr/bin/perl
# Writes a station folder of random files from a folder of generated
# inputs (bench/make_inputs), for the comparison of builds: the first
# records and lines, with dates drawn from a few (so that many are equal),
# odd dates (2038, 2040, 2100, other separators, no such month or day, a
# blank date), call signs made bad now and then, lines cut short and a
# record file that ends in part of a record. The same SEED gives the same
# files on one host.
# Usage: random_station.pl SEED INPUTS_DIR OUT_DIR
use strict;
use warnings;

my ($seed, $from, $to) = @ARGV;
die "usage: random_station.pl SEED INPUTS_DIR OUT_DIR\n" unless defined $to;
srand($seed);
mkdir $to;

my @dates = ('15-Mar-1992', '15-Mar-1992', '01-Jan-2000', '19-Jan-2038', '20-Jan-2038', '29-Feb-2040',
             '31-Dec-2040', '01-Jan-2100', '15/Mar/1992', '07-jul-1995', '32-Xyz-1999', '  -   -    ',
             '01-Feb-1987', '28-Feb-2026', '05-May-2026');
sub anyDate { return $dates[int(rand(@dates))]; }

sub slurp {
    my ($name) = @_;
    open(my $in, '<:raw', "$from/$name") or die "$from/$name: $!\n";
    local $/;
    return scalar <$in>;
}

sub spill {
    my ($name, $bytes) = @_;
    open(my $out, '>:raw', "$to/$name") or die "$to/$name: $!\n";
    print $out $bytes;
    close($out) or die "$to/$name: $!\n";
}

# Records of 196 bytes: the date at offset 40 (11 bytes), the call sign at 2.
my $dat = slurp('OPERNAM.DAT');
my $records = '';
for (my $i = 0; $i < 3000; ++$i) {
    my $record = substr($dat, $i * 196, 196);
    substr($record, 40, 11) = anyDate();
    my $odd = int(rand(40));
    substr($record, 2, 1) = lc(substr($record, 2, 1)) if $odd == 0;
    substr($record, 40, 11) = "\0" x 11 if $odd == 1;
    substr($record, 51, 145) = '9' x 145 if $odd == 2;    # year digits up to the record's end
    $records .= $record;
}
spill('OPERNAM.DAT', $records . substr($dat, 0, 77));

# Lines: the header, then lines with their date drawn, some cut short, some
# with a blank call sign.
for my $name ('OPERNAM.ASC', 'NEWOPER.STD') {
    my @lines = split(/\r\n/, slurp($name));
    my $text = $name eq 'OPERNAM.ASC' ? shift(@lines) . "\r\n" : '';
    for my $line (@lines[0 .. 2999]) {
        my $date = anyDate();
        $line =~ s/\d\d-[A-Z][a-z][a-z]-\d\d\d\d/$date/;
        my $odd = int(rand(30));
        $line = substr($line, 0, int(rand(length($line)))) if $odd == 0;
        substr($line, 0, 12) = ' ' x 12 if $odd == 1 && length($line) >= 12;
        $text .= "$line\r\n";
    }
    $text = join('', sort(split(/(?<=\r\n)/, $text))) if $name eq 'NEWOPER.STD';
    spill($name, $text);
}
