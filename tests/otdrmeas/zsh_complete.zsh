# Prints the matches that zsh's completion offers for a command line, one a
# line: an interactive zsh on a pseudo-terminal, with the completion
# functions of a folder first on its fpath, is sent the line and a Tab.
# Usage: zsh -f zsh_complete.zsh COMPLETION_DIR LINE
zmodload zsh/zpty || exit 77
local dir=$1 line=$2
local scratch=$(mktemp -d)
local captured=$scratch/matches

# In the shell: every match that a completion function adds is also
# written to the file (calls that only compute, with -O, -A or -D, are
# passed through), and the end of the completion is marked there, since
# the terminal's listing cannot be told apart from the rest of the screen.
cat >$scratch/setup.zsh <<SETUP
fpath=(${(q)dir} \$fpath)
autoload -Uz compinit && compinit -u -D
otdrmeas() { : }
compadd() {
    if [[ \${@[(I)-[OAD]*]} -gt 0 ]]; then builtin compadd "\$@"; return; fi
    local -a matched
    builtin compadd -O matched "\$@"
    print -rl -- \$matched >>${(q)captured}
    builtin compadd "\$@"
}
_mark_end() { print -r -- END-OF-MATCHES >>${(q)captured} }
_complete_and_mark() { comppostfuncs=(_mark_end); _main_complete }
zle -C complete-and-mark complete-word _complete_and_mark
bindkey '^I' complete-and-mark
SETUP

zpty -b shell 'zsh -f -i'
zpty -w shell "source ${(q)scratch}/setup.zsh"
zpty -n -w shell "$line"$'\t'
local i
for i in {1..300}; do
    [[ -f $captured ]] && grep -q END-OF-MATCHES $captured && break
    sleep 0.1
done
zpty -d shell
# (The shell on the terminal is a fork of this script: a trap here would
# run in it too, so the folder goes at the end.)
local result=0
if grep -q END-OF-MATCHES $captured 2>/dev/null; then
    grep -v END-OF-MATCHES $captured | sort -u
else
    print -u2 "zsh: no completion for '$line'"
    result=1
fi
rm -rf $scratch
exit $result
