#!/bin/bash
# Builds the Debian package, unpacks it into a scratch root (dpkg -x) and
# runs the programs from there. Usage: check-deb.sh BUILD
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/out/movrel_*.deb)
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || { echo "no computed dependencies"; dpkg-deb -I "$deb"; exit 1; }
dpkg -x "$deb" "$scratch/root"
"$scratch/root/usr/bin/movrel-cli" --version | grep -q '^movrel-cli '
[ -e "$scratch/root/usr/lib/movrel/SFXLINUX.bin" ]
[ -e "$scratch/root/usr/share/man/man1/movrel-cli.1.gz" ] || [ -e "$scratch/root/usr/share/man/man1/movrel-cli.1" ]
if [ -x "$scratch/root/usr/bin/movrel" ]; then
  cd "$scratch" && echo one >one.txt && "$scratch/root/usr/bin/movrel-cli" add -q a.zip one.txt && rm one.txt
  QT_QPA_PLATFORM=offscreen "$scratch/root/usr/bin/movrel" --extract-here a.zip
  [ "$(cat one.txt)" = one ]
fi
echo "$(basename "$deb") unpacked and run"
