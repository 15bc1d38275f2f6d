#!/bin/bash
# The manual pages render without warnings; bash completion offers the
# commands and each command's options. Usage: check-docs.sh BUILD SOURCE
set -euo pipefail
build=$1 source=$2
pages=("$build"/packaging/*.1)
for page in "${pages[@]}"; do
  warnings=$(man -l --warnings -Tutf8 "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$page: $warnings"; exit 1; }
  text=$(man -l -Tutf8 "$page" 2>/dev/null | sed 's/.\x08//g')
  grep -q 'SYNOPSIS' <<<"$text"
done

complete_line() {
  bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"; shift
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    read -ra COMP_WORDS <<<"$COMP_LINE"; [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    compopt() { :; }
    _movrel_cli movrel-cli "${COMP_WORDS[COMP_CWORD]}"
    echo "${COMPREPLY[*]}"' _ "$source/packaging/movrel-cli.bash" "$1"
}
check() {
  local got
  got=$(complete_line "$1")
  [ "$got" = "$2" ] || { echo "completing '$1': got '$got', want '$2'"; exit 1; }
}
check "movrel-cli ex" "extract"
check "movrel-cli extract a.zip --ov" "--overwrite="
check "movrel-cli extract a.zip --overwrite=n" "never"
check "movrel-cli list a.zip --j" "--json"
check "movrel-cli info a.zip --" "--json --scan --help"
check "movrel-cli add a.zip --up" "--update"
echo "${#pages[@]} manual pages and the completion checked"
