#!/bin/bash
# Installs the build into a scratch prefix and runs the installed programs
# from outside the source and build trees. Usage: check-install.sh BUILD
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

expect=(bin/movrel-cli lib/movrel/SFXLINUX.bin share/man/man1/movrel-cli.1
        share/bash-completion/completions/movrel-cli)
if [ -x "$prefix/bin/movrel" ]; then
  expect+=(share/man/man1/movrel.1 share/applications/movrel.desktop
           share/icons/hicolor/scalable/apps/movrel.svg share/icons/hicolor/48x48/apps/movrel.png
           share/icons/hicolor/128x128/apps/movrel.png share/metainfo/io.github.brenhold.Movrel.metainfo.xml
           share/kio/servicemenus/movrel-extract-here.desktop
           share/nautilus-python/extensions/movrel_extract_here.py)
fi
for f in "${expect[@]}"; do
  [ -e "$prefix/$f" ] || { echo "missing after install: $f"; find "$prefix" | sort; exit 1; }
done
if [ -x "$prefix/bin/movrel" ]; then
  desktop-file-validate "$prefix/share/applications/movrel.desktop"
  # (a Dolphin service menu is a KDE "Service", which desktop-file-validate does not know)
  grep -q '^Exec=movrel --extract-here %F$' "$prefix/share/kio/servicemenus/movrel-extract-here.desktop"
  appstreamcli validate --no-net "$prefix/share/metainfo/io.github.brenhold.Movrel.metainfo.xml" >/dev/null
fi

# the installed CLI, run from elsewhere, finds its self-extractor stub
cd "$scratch"
"$prefix/bin/movrel-cli" --version | grep -q '^movrel-cli '
echo hello >hello.txt
"$prefix/bin/movrel-cli" add -q pack.zip hello.txt
env -u MOVREL_SFX_DIR "$prefix/bin/movrel-cli" sfx pack.zip --platform=linux >/dev/null
./pack.run -t </dev/null | grep -q '1 tested, 0 kept, 0 failed'
# Extract Here: one top-level item lands beside the archive, several go
# into a folder named after it
if [ -x "$prefix/bin/movrel" ]; then
  mkdir -p one several/docs && echo a >one/only.txt && echo b >several/top.txt && echo c >several/docs/d.txt
  (cd one && "$prefix/bin/movrel-cli" add -q ../one.zip only.txt && rm only.txt)
  (cd several && "$prefix/bin/movrel-cli" add -q -r ../several.zip top.txt docs)
  mkdir here && mv one.zip several.zip here/
  QT_QPA_PLATFORM=offscreen "$prefix/bin/movrel" --extract-here here/one.zip here/several.zip
  [ "$(cat here/only.txt)" = a ] && [ "$(cat here/several/top.txt)" = b ] && [ "$(cat here/several/docs/d.txt)" = c ] ||
    { echo "--extract-here put things elsewhere:"; find here | sort; exit 1; }
fi
echo "installed into $prefix: ${#expect[@]} files checked"
