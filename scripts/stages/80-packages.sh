#!/usr/bin/env bash
# The Debian packages as a user gets them: built with CPack (preset
# packages), checked with lintian (no error), installed into this machine
# with dpkg, used from the PATH (otdrmeas demo, its manual page and
# completion, the consumers built against /usr), and purged again, so that
# the machine is left as it was. Then the Windows zip, when the windows
# stage made it: its contents, and its C example built and run under wine.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/stages/unavailable.bash
source scripts/stages/unavailable.bash

skip() { unavailable packages "$*"; }

missing=""
for tool in dpkg dpkg-deb dpkg-shlibdeps lintian gzip file pkg-config; do
  command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
[ -z "$missing" ] || skip "missing$missing (the packages of .ci/packages.txt)"
as_root=""
if [ "$(id -u)" != 0 ]; then
  command -v sudo >/dev/null || skip "dpkg -i needs root or sudo"
  as_root=sudo
fi
packages=(libmeasqelm1 libmeasqelm-dev otdrmeas python3-measqelm)
for package in "${packages[@]}"; do
  if dpkg -s "$package" >/dev/null 2>&1; then
    skip "$package is installed already: the stage would not leave the machine as it found it"
  fi
done

cmake --workflow --preset packages
out=build/packages/packages
version=$(sed -n 's/^#define MEASQELM_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' include/measqelm.h | paste -sd.)
debs=()
for package in "${packages[@]}"; do
  deb=$(ls "$out/${package}_${version}-1_"*.deb)
  [ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || { echo "$deb: not version $version-1" >&2; exit 1; }
  debs+=("$deb")
done

echo "--- lintian (errors fail, warnings shown)"
lintian --fail-on error "${debs[@]}"

contents=$(dpkg-deb -c "$out"/otdrmeas_*.deb)
for file in usr/bin/otdrmeas usr/share/man/man1/otdrmeas.1.gz usr/share/bash-completion/completions/otdrmeas \
  usr/share/zsh/vendor-completions/_otdrmeas usr/share/doc/otdrmeas/copyright; do
  grep -q " \./$file\$" <<<"$contents" || { echo "otdrmeas package lacks /$file" >&2; exit 1; }
done

echo "--- installed into the machine"
# dpkg, waiting (up to 5 minutes) while another install holds its lock.
run_dpkg() {
  local errors
  errors=$(mktemp)
  for _ in $(seq 60); do
    if $as_root dpkg "$@" 2>"$errors"; then
      rm -f "$errors"
      return 0
    fi
    grep -q "lock" "$errors" || break
    sleep 5
  done
  cat "$errors" >&2
  rm -f "$errors"
  return 1
}
cleanup() { run_dpkg --purge "${packages[@]}" >/dev/null; }
trap cleanup EXIT
run_dpkg -i "${debs[@]}"
[ "$(command -v otdrmeas)" = /usr/bin/otdrmeas ] || { echo "otdrmeas is not /usr/bin/otdrmeas on the PATH" >&2; exit 1; }
scratch=$(mktemp -d)
if ! (cd "$scratch" && otdrmeas demo >demo.txt) || ! grep -q "fibre end" "$scratch/demo.txt"; then
  cat "$scratch/demo.txt"
  echo "otdrmeas demo failed" >&2
  exit 1
fi
rm -rf "$scratch"
if command -v man >/dev/null; then
  [ "$(man -w otdrmeas)" = /usr/share/man/man1/otdrmeas.1.gz ] || { echo "man otdrmeas finds no page" >&2; exit 1; }
fi
bash -c 'source /usr/share/bash-completion/completions/otdrmeas && complete -p otdrmeas' >/dev/null
# Debian's python3 imports the package from the system's dist-packages.
(cd / && /usr/bin/python3 -c 'import measqelm; assert measqelm.simulate().events().link.end_to_end_loss_db > 0') ||
  { echo "python3 -c 'import measqelm' fails on the installed package" >&2; exit 1; }
tests/consumer/installed_consumer.sh /usr build/packages/consumers --tools

cleanup
trap - EXIT
hash -r
if command -v otdrmeas >/dev/null || [ -e /usr/include/measqelm.h ]; then
  echo "the packages left files behind" >&2
  exit 1
fi
echo "Debian packages: $PWD/$out"

zip=$PWD/build/windows/packages/measqelm-$version-win32.zip
if [ ! -f "$zip" ]; then
  echo "no Windows zip (the windows stage makes it)"
  exit 0
fi
echo "--- $zip"
listing=$(cmake -E tar tf "$zip")
for file in bin/MEASQELM.dll bin/FILEQELM.dll include/measqelm.h include/fileqelm.h lib/libMEASQELM.dll.a \
  README.txt LICENSE examples/example.c examples/Example.cs; do
  grep -q "^measqelm-$version-win32/$file\$" <<<"$listing" || { echo "the zip lacks $file" >&2; exit 1; }
done
if command -v i686-w64-mingw32-gcc >/dev/null && command -v wine >/dev/null; then
  # The text's example, built as it says, against the zip's own files.
  unpacked=$(mktemp -d)
  (cd "$unpacked" && cmake -E tar xf "$zip")
  top=$unpacked/measqelm-$version-win32
  i686-w64-mingw32-gcc -static -I "$top/include" "$top/examples/example.c" -o "$top/bin/example.exe"
  prefix=$unpacked/wineprefix
  WINEPREFIX=$prefix WINEDEBUG=-all wine "$top/bin/example.exe"
  WINEPREFIX=$prefix wineserver --wait
  rm -rf "$unpacked"
fi
# The C# example compiles where a C# compiler is at hand (mono-mcs).
if command -v mcs >/dev/null; then
  compiled=$(mktemp -d)
  mcs -nologo -platform:x86 -out:"$compiled/Example.exe" packaging/windows/Example.cs
  rm -rf "$compiled"
fi
echo "Windows zip: $zip"
