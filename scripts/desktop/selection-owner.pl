# Prints the window that owns an X selection (0 when it has none), speaking the X protocol
# itself so it needs nothing but perl: selection-owner.pl :DISPLAY SELECTION
use strict;
use warnings;
use IO::Socket::UNIX;

my ($display, $selection) = @ARGV;
defined $selection && $display =~ /^:(\d+)/ or die "usage: selection-owner.pl :N SELECTION\n";
my $path = "/tmp/.X11-unix/X$1";
my $x = IO::Socket::UNIX->new(Type => SOCK_STREAM, Peer => $path)
  || IO::Socket::UNIX->new(Type => SOCK_STREAM, Peer => "\0$path")
  or die "cannot connect to display $display: $!\n";

sub receive {
  my ($size) = @_;
  my $data = '';
  while (length($data) < $size) {
    sysread($x, $data, $size - length($data), length($data)) or die "the X server closed the connection\n";
  }
  return $data;
}

sub reply_value {
  my ($kind, $value) = unpack('C x7 V', receive(32));
  $kind == 1 or die "the X server answered with an error\n";
  return $value;
}

# Connection set-up, little-endian, protocol 11.0, no authorisation.
syswrite($x, pack('a1 x v v v v x2', 'l', 11, 0, 0, 0));
my ($accepted, $words) = unpack('C x5 v', receive(8));
receive(4 * $words);
$accepted == 1 or die "the X server refused the connection\n";

# InternAtom with only-if-exists: an atom nobody created has no owner either.
my $name = $selection . "\0" x ((4 - length($selection) % 4) % 4);
syswrite($x, pack('C C v v x2 a*', 16, 1, 2 + length($name) / 4, length($selection), $name));
my $atom = reply_value();
if (!$atom) {
  print "0\n";
  exit 0;
}
# GetSelectionOwner.
syswrite($x, pack('C x v V', 23, 2, $atom));
print reply_value(), "\n";
