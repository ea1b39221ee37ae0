#!/usr/bin/env bash
# druxcode must write modern constants, raw strings and adjacent operators so
# that the C and C++ it writes mean what the literate source says: the output
# is compiled with cc -std=c2x and c++ -std=c++20 and run, and each program
# checks its own values.  Exits 77 (skipped) when a compiler is missing.
set -u
bin_dir=$1
command -v cc >/dev/null && command -v c++ >/dev/null || exit 77
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

cat > c23.q <<'Q'
@ Constants of later C.
@c
#include <stdio.h>
int main(void)
{
  double eighth = 0x1p-3;
  double twelve = 0x1.8P+3;
  int five = 0b101;
  long million = 1'000'000;
  unsigned mask = 0xFF'FFu;
  if (eighth != 0.125 || twelve != 12.0) return 1;
  if (five != 5 || million != 1000000L || mask != 0xFFFFu) return 2;
  puts("c ok");
  return 0;
}
Q

# Beyond classic C, operators that would read as one are kept apart.
cat > apart.q <<'Q'
@ Signs and operators side by side.
@c
int main(void)
{
  int a = 3, b = 2;
  int minus = a - -b;
  int plus = a + +b;
  int pre = a - --b;
  int both = a & &b != 0;
  return minus == 5 && plus == 5 && pre == 2 && both == 1 ? 0 : 1;
}
Q

cat > cxx.q <<'Q'
@ Raw strings, literal suffixes and a global name after a colon.
@c
#include <cstdio>
#include <cstring>
#include <cinttypes>
#include <string>
using namespace std::string_literals;
int z = 7;
int main()
{
  const char *quoted = R"x(say "hi" (twice))x";
  const char *lines = R"(one
two)";
  std::string s = "abc"s;
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%" PRIu64 "!", uint64_t(42));
  int y = 1 ? ::z : 0;
  if (std::strcmp(quoted, "say \"hi\" (twice)")) return 1;
  if (std::strcmp(lines, "one\ntwo") != 0) return 2;
  if (s.size() != 3 || std::strcmp(buffer, "42!") != 0 || y != 7) return 3;
  if (0x1p4 != 16.0 || 0b11 != 3 || 1'024 != 1024) return 4;
  std::puts("c++ ok");
  return 0;
}
Q

status=0
for mode in "" classic; do
  export DRUXCAPACITY=$mode
  "$bin_dir/druxcode" -bhp c23 >/dev/null || { echo "druxcode c23 failed ($mode)"; status=1; }
  cc -std=c2x -o c23 c23.c || { echo "cc rejected the C written ($mode)"; cat c23.c; status=1; }
  ./c23 || { echo "the C written computes wrong values ($mode)"; cat c23.c; status=1; }
done
unset DRUXCAPACITY
"$bin_dir/druxcode" -bhp apart >/dev/null || { echo "druxcode apart failed"; status=1; }
cc -std=c2x -o apart apart.c || { echo "cc rejected the C written"; cat apart.c; status=1; }
./apart || { echo "the C written computes wrong values"; cat apart.c; status=1; }
"$bin_dir/druxcode" -bhp cxx >/dev/null || { echo "druxcode cxx failed"; status=1; }
c++ -std=c++20 -x c++ -o cxx cxx.c || { echo "c++ rejected the C++ written"; cat cxx.c; status=1; }
./cxx || { echo "the C++ written computes wrong values"; cat cxx.c; status=1; }
exit $status
