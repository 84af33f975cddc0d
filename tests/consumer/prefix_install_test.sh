#!/usr/bin/env bash
# Installs a build tree with --prefix into a scratch folder, moves the
# install elsewhere, and serves the consumers from the moved copy: the
# CMake package, the pkg-config files and otdrmeas's run path must all find
# their files from where they lie, not from the prefix they were made for.
# Usage: prefix_install_test.sh CMAKE BUILD_DIR SCRATCH [--tools]
set -euo pipefail
cmake=$1 build=$2 scratch=$3 tools=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$scratch" && mkdir -p "$scratch"

"$cmake" --install "$build" --prefix "$scratch/stage" >"$scratch/install.log"
mv "$scratch/stage" "$scratch/moved"
prefix=$scratch/moved

if [ -n "$tools" ]; then
  "$prefix/bin/otdrmeas" --version
  for file in share/man/man1/otdrmeas.1.gz share/bash-completion/completions/otdrmeas \
    share/zsh/site-functions/_otdrmeas; do
    [ -f "$prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
  done
fi
[ -n "$(find "$prefix" -name LICENSE)" ] || { echo "the licence is not installed" >&2; exit 1; }

PATH=$(dirname "$cmake"):$PATH "$here/installed_consumer.sh" "$prefix" "$scratch/consumers" ${tools:+"$tools"}
