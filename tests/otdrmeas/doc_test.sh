#!/usr/bin/env bash
# The manual page and the bash and zsh completions know every command of
# otdrmeas and each command's every long option, as the tool's own --help
# lists them.
# Usage: doc_test.sh OTDRMEAS DOC_DIR
set -euo pipefail
tool=$1 doc=$2
here=$(cd "$(dirname "$0")" && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The commands are the words that start the lines after "Subcommands:";
# a command's long options are in the first column of its help.
mapfile -t commands < <("$tool" --help | sed -n '/^Subcommands:/,$s/^  \([a-z][a-z-]*\) .*/\1/p')
[ "${#commands[@]}" -gt 0 ] || { echo "no commands in otdrmeas --help" >&2; exit 1; }
long_options() { "$tool" "$@" --help | awk '/^  -/ {print $1}' | tr ',' '\n' | grep '^--' | sort -u; }

# The manual page, troff's escapes taken out.
manual=$(sed 's/\\-/-/g; s/\\f[BIRP]//g' "$doc/otdrmeas.1.in")
for command in "${commands[@]}"; do
  grep -qw -- "otdrmeas $command" <<<"$manual" || fail "manual page: no synopsis of $command"
  for option in $(long_options "$command"); do
    grep -q -- "$option\b" <<<"$manual" || fail "manual page: no $option of $command"
  done
done

# bash: exactly the options, and the commands at the first word.
# shellcheck disable=SC1091
source "$doc/otdrmeas.bash"
complete_bash() {
  COMP_WORDS=(otdrmeas "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _otdrmeas
  printf '%s\n' "${COMPREPLY[@]}" | sort -u
}
got=$(complete_bash "")
want=$({ printf '%s\n' "${commands[@]}"; long_options; } | sort -u)
[ "$got" = "$want" ] || fail "bash: commands: got $(xargs <<<"$got"), want $(xargs <<<"$want")"
for command in "${commands[@]}"; do
  got=$(complete_bash "$command" --)
  want=$(long_options "$command")
  [ "$got" = "$want" ] || fail "bash: $command: got $(xargs <<<"$got"), want $(xargs <<<"$want")"
done
# A marker or a file name is no option: bash offers file names there.
[ -z "$(complete_bash loss link.sor 3)" ] || fail "bash: options offered for a marker"

# zsh: the same, through its completion system on a terminal.
if command -v zsh >/dev/null; then
  complete_zsh() { zsh -f "$here/zsh_complete.zsh" "$doc" "$1" | sed '/^$/d'; }
  got=$(complete_zsh "otdrmeas ")
  want=$(printf '%s\n' "${commands[@]}" | sort -u)
  [ "$got" = "$want" ] || fail "zsh: commands: got $(xargs <<<"$got"), want $(xargs <<<"$want")"
  got=$(complete_zsh "otdrmeas --")
  [ "$got" = "$(long_options)" ] || fail "zsh: options: got $(xargs <<<"$got"), want $(long_options | xargs)"
  for command in "${commands[@]}"; do
    got=$(complete_zsh "otdrmeas $command --")
    want=$(long_options "$command")
    [ "$got" = "$want" ] || fail "zsh: $command: got $(xargs <<<"$got"), want $(xargs <<<"$want")"
  done
else
  echo "zsh: SKIPPED, zsh is not installed"
fi

[ "$failures" = 0 ] || { echo "$failures failures"; exit 1; }
echo "manual page and completions cover ${#commands[@]} commands"
