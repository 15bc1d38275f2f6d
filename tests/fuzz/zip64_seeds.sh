#!/usr/bin/env bash
# Seeds in ZIP64 form for fuzz_directory, written into the folder given:
# what Info-ZIP zip (-fz, from a pipe, a set of volumes) and Python's
# zipfile write, and hand-made variants (a program in front, the locator
# pointing elsewhere, a 0x0001 field too short).
#   tests/fuzz/zip64_seeds.sh SEEDS && build-fuzz/tests/fuzz/fuzz_directory SEEDS -max_total_time=600
set -euo pipefail
out=$(realpath -m "$1")
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'first entry\n' > a.txt
head -c 3000 /dev/urandom > b.bin
zip -q -fz "$out/zip64-fz.zip" a.txt b.bin
printf 'piped\n' | zip -q - - > "$out/zip64-pipe.zip"
head -c 150000 /dev/urandom > c.bin
zip -q -fz -s 64k set.zip c.bin a.txt
python3 - "$out" <<'PY'
import os, struct, sys, zipfile
out = sys.argv[1]
with zipfile.ZipFile(os.path.join(out, 'zip64-python.zip'), 'w', zipfile.ZIP_DEFLATED) as z:
    for n in ('a.txt', 'b.bin'):
        with open(n, 'rb') as f, z.open(n, 'w', force_zip64=True) as o:
            o.write(f.read())
base = open(os.path.join(out, 'zip64-fz.zip'), 'rb').read()
# a program in front that the offsets do not count
open(os.path.join(out, 'zip64-prefixed.zip'), 'wb').write(b'MZ' + b'\x90' * 998 + base)
# the locator pointing past the file
loc = base.rfind(b'PK\x06\x07')
if loc >= 0:
    bad = base[:loc + 8] + struct.pack('<Q', 1 << 40) + base[loc + 16:]
    open(os.path.join(out, 'zip64-locator.zip'), 'wb').write(bad)
# a 0x0001 field that says it is 8 bytes long
cen = base.find(b'PK\x01\x02')
name_len, extra_len = struct.unpack('<HH', base[cen + 28:cen + 32])
at = base.find(b'\x01\x00', cen + 46 + name_len, cen + 46 + name_len + extra_len)
if at >= 0:
    open(os.path.join(out, 'zip64-short.zip'), 'wb').write(base[:at + 2] + b'\x08\x00' + base[at + 4:])
# the set of volumes as one input: byte 0 = 1 (three volumes, all there,
# named), then the lengths of the first two in 3 bytes each
vols = [open(n, 'rb').read() for n in ('set.z01', 'set.z02', 'set.zip') if os.path.exists(n)]
if len(vols) == 3:
    head = bytes([1]) + b''.join(len(v).to_bytes(3, 'little') for v in vols[:2])
    open(os.path.join(out, 'zip64-volumes.bin'), 'wb').write(head + b''.join(vols))
PY
ls "$out"
