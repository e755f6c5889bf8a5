#!/usr/bin/env bash
# extimg wbmp as a person runs it: describing, copying byte for byte, and
# the exit codes of bad files and wrong usage.
# usage: bash wbmp.sh PATH/TO/extimg TESTS_DATA_DIR
set -u
extimg=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect_exit CODE COMMAND...: runs the command, its output into $work/out and $work/err.
expect_exit() {
  local want=$1; shift
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  [ "$got" -eq "$want" ] || fail "exit $got, wanted $want: $*"
}

# Describing a file.
expect_exit 0 "$extimg" wbmp "$data/wbmp/valid/ramp_200x10.wbmp"
grep -q "ramp_200x10.wbmp: 200 x 10, 1 bit per pixel, picture memory 328 bytes" "$work/out" ||
  fail "description of ramp_200x10.wbmp: $(cat "$work/out")"

# Copies are byte-for-byte identical.
for file in "$data"/wbmp/valid/*.wbmp; do
  name=$(basename "$file")
  expect_exit 0 "$extimg" wbmp --copy "$file" "$work/$name"
  cmp -s "$file" "$work/$name" || fail "copy of $name differs"
done

# A copy over an existing file replaces it.
printf 'old' >"$work/over.wbmp"
expect_exit 0 "$extimg" wbmp --copy "$data/wbmp/valid/nine_by_two.wbmp" "$work/over.wbmp"
cmp -s "$data/wbmp/valid/nine_by_two.wbmp" "$work/over.wbmp" || fail "copy over a file"

# Malformed files: exit 1, a reason on standard error, no output file.
for file in "$data"/wbmp/malformed/*.wbmp; do
  name=$(basename "$file")
  expect_exit 1 "$extimg" wbmp "$file"
  grep -q "^extimg wbmp: " "$work/err" || fail "no reason for $name"
  expect_exit 1 "$extimg" wbmp --copy "$file" "$work/bad-$name"
  [ ! -e "$work/bad-$name" ] || fail "output written for $name"
done
expect_exit 1 "$extimg" wbmp "$work/does-not-exist.wbmp"
grep -q "does-not-exist.wbmp: no such file" "$work/err" || fail "missing file: $(cat "$work/err")"

# A picture wider than 255 is refused and leaves the existing file.
printf '\0\0\x82\x2c\x01' >"$work/wide.wbmp"
head -c 38 /dev/zero >>"$work/wide.wbmp"
printf 'keep' >"$work/target.wbmp"
expect_exit 1 "$extimg" wbmp --copy "$work/wide.wbmp" "$work/target.wbmp"
[ "$(cat "$work/target.wbmp")" = keep ] || fail "existing file changed by a refused copy"

# A picture over the size limits decodes, and is reported as too large to load.
printf '\0\0\x83\xff\x7f\x83\xff\x7f' >"$work/huge.wbmp"
expect_exit 1 "$extimg" wbmp "$work/huge.wbmp"
grep -q "huge.wbmp: 65535 x 65535 is too large to draw or load" "$work/err" ||
  fail "no size reason for huge.wbmp: $(cat "$work/err")"

# Wrong usage: exit 2.
expect_exit 2 "$extimg" wbmp
expect_exit 2 "$extimg" wbmp --copy "$data/wbmp/valid/white_1x1.wbmp"
expect_exit 2 "$extimg" wbmp --bogus "$data/wbmp/valid/white_1x1.wbmp"
expect_exit 0 "$extimg" wbmp --help
grep -q "usage: extimg wbmp" "$work/out" || fail "--help prints no usage"

if [ "$failures" -ne 0 ]; then
  echo "wbmp.sh: $failures failure(s)" >&2
  exit 1
fi
echo "wbmp.sh: all passed"
