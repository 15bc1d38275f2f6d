#!/bin/sh
# Seeds for fuzz_directory with AES entries (the target's password is "x"):
# small archives of our writer (AES-128 and AES-256, stored and deflated,
# with extended timestamps) and, when 7-Zip is installed, of 7-Zip
# (AES-128/192/256). Usage: aes_seeds.sh MOVREL-CLI OUTPUT-FOLDER
set -eu
cli=$1
out=$2
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'short text\n' > a.txt
seq 1 400 > b.txt
: > empty.txt
"$cli" add -q -p x --aes256 "$out/aes256-deflated.zip" a.txt b.txt empty.txt
"$cli" add -q -0 -p x --aes128 "$out/aes128-stored.zip" a.txt b.txt
"$cli" add -q -p x "$out/traditional-with-times.zip" a.txt
seven=$(command -v 7zz || command -v 7z || true)
if [ -n "$seven" ]; then
    for bits in 128 192 256; do
        "$seven" a -tzip -mem=AES$bits -px "$out/7z-aes$bits.zip" a.txt b.txt >/dev/null
    done
    "$seven" a -tzip -mx=0 -mem=AES256 -px "$out/7z-aes256-stored.zip" a.txt >/dev/null
fi
