#!/usr/bin/env bash
# Checks the export and import tables of the Windows pair: exactly the
# decorated names callers use, the two level conversions imported from
# FILEQELM.dll, no compiler runtime DLL; and in their symbols: a stack
# realignment at the start of every measurement entry point, no static
# constructor or destructor, no logarithm or power of the C library.
#
#   check_dll_tables.sh <objdump> <MEASQELM.dll> <FILEQELM.dll>
set -euo pipefail
objdump=$1 measqelm=$2 fileqelm=$3

# The DLLs that every Windows installation has; anything else would have
# to be shipped beside the pair.
system_dlls='^(KERNEL32\.dll|msvcrt\.dll)$'
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Names of the export name table, in table order.
export_table_of() {
  "$objdump" -p "$1" | awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
    on && NF == 0 { on = 0 } on { print $NF }'
}

# "dll name" for every imported name.
imports_of() {
  "$objdump" -p "$1" | awk '/^\tDLL Name:/ { dll = $3; print dll " -"; next }
    dll != "" && /^\t[0-9a-f]+\t/ { print dll " " $NF } NF == 0 { dll = "" }' | LC_ALL=C sort -u
}

expect_exports() {
  local dll=$1; shift
  local expected table actual
  expected=$(printf '%s\n' "$@" | LC_ALL=C sort)
  table=$(export_table_of "$dll")
  actual=$(LC_ALL=C sort <<<"$table")
  [ "$actual" = "$expected" ] || fail "$(basename "$dll") exports
$actual
instead of
$expected"
  # The loader looks names up by binary search.
  [ "$table" = "$actual" ] || fail "$(basename "$dll") export names are not in ascending order:
$table"
}

# Imports from `companion` must be exactly the names given; every other
# DLL must be a system DLL.
expect_imports() {
  local dll=$1 companion=$2; shift 2
  local imports expected actual others
  imports=$(imports_of "$dll")
  expected=$(printf '%s\n' "$@" | LC_ALL=C sort)
  actual=$(awk -v c="$companion" '$1 == c && $2 != "-" { print $2 }' <<<"$imports" | LC_ALL=C sort)
  [ "$actual" = "$expected" ] || fail "$(basename "$dll") imports from $companion
$actual
instead of
$expected"
  others=$(awk -v c="$companion" '$1 != c { print $1 }' <<<"$imports" | sort -u | grep -Ev "$system_dlls" || true)
  [ -z "$others" ] || fail "$(basename "$dll") needs DLLs that Windows does not have: $others"
}

# Each entry point must align its own stack before it uses it: the callers
# guarantee 4 bytes only.
expect_realigned() {
  local dll=$1; shift
  local listing name
  listing=$("$objdump" -d "$dll")
  for name in "$@"; do
    awk -v f="<$name>:" '$2 == f { on = 1; next } on && /\tret/ { exit } on && /and +\$0xfffffff0,%esp/ { found = 1 }
      END { exit !found }' <<<"$listing" || fail "$name does not realign the stack on entry"
  done
}

# No symbol of the DLL may match `pattern`.
expect_no_symbols() {
  local dll=$1 pattern=$2 why=$3 found
  found=$("$objdump" -t "$dll" | awk '{ print $NF }' | grep -E "$pattern" | sort -u | tr '\n' ' ' || true)
  [ -z "$found" ] || fail "$(basename "$dll"): $why: $found"
}

measqelm_exports=(_MeasLossLsa2pa@12 _MeasLossTORL@16 _MeasSaturation@8 _MeasSpliceReturn@16 _MeasTotalReturnLoss@12)
expect_exports "$fileqelm" _e_cnvlin@4 _e_log@4
expect_exports "$measqelm" "${measqelm_exports[@]}"
expect_imports "$fileqelm" FILEQELM.dll
expect_imports "$measqelm" FILEQELM.dll _e_cnvlin@4 _e_log@4
expect_realigned "$measqelm" "${measqelm_exports[@]}"
for dll in "$measqelm" "$fileqelm"; do
  # Loading and unloading run only the runtime's default start-up.
  expect_no_symbols "$dll" '_GLOBAL__sub_[ID]_' "code that runs when the DLL loads or unloads"
  # Results must not hang on the last bit of a runtime's (or msvcrt.dll's) functions.
  expect_no_symbols "$dll" '^_(pow|powl|exp|expl|exp10|log|logl|log2|log2l|log10|log10l)$' "C library logarithm or power"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) of the DLL tables failed"
  exit 1
fi
echo "DLL tables: exports, imports, entry realignment and symbols as expected"
