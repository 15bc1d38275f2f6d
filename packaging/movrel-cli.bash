# bash completion for movrel-cli: commands, each command's options, and
# archive or file names where they go.
_movrel_cli()
{
    local cur prev words cword
    _init_completion || return

    local commands="list info test extract add delete comment repair sfx"
    if ((cword == 1)); then
        COMPREPLY=($(compgen -W "$commands --version --help" -- "$cur"))
        return
    fi

    local options
    case ${words[1]} in
        list) options="--sort= --tsv --json --scan -x --help" ;;
        info) options="--json --scan --help" ;;
        test) options="-p --threads -q --scan -x --help" ;;
        extract) options="-d -p --flat --overwrite= --root --no-attributes --stdout --threads -q --scan -x --help" ;;
        add) options="-0 -1 -2 -3 -4 -5 -6 -7 -8 -9 -r --flat --root -p --aes128 --aes256 --update --freshen --move --threads --split
                      --numbered -x -q --help" ;;
        delete) options="-q --help" ;;
        comment) options="--set --from --entry --help" ;;
        repair) options="-o --help" ;;
        sfx) options="--platform= --caption --dir --run --overwrite= --ask-files --ask-run --hide-overwrite
                      --stub --stub-dir --help" ;;
        *) return ;;
    esac

    case $prev in
        -d | --root | --stub-dir)
            _filedir -d
            return ;;
        -o | --from | --stub)
            _filedir
            return ;;
        -p | -x | --set | --entry | --caption | --dir | --run | --split)
            return ;;
    esac

    if [[ $cur == --sort=* ]]; then
        COMPREPLY=($(compgen -W "name file dir date packed size rate none" -- "${cur#--sort=}"))
        return
    fi
    if [[ $cur == --overwrite=* ]]; then
        COMPREPLY=($(compgen -W "always never ask" -- "${cur#--overwrite=}"))
        return
    fi
    if [[ $cur == --platform=* ]]; then
        COMPREPLY=($(compgen -W "win32 win32std win16 dos linux" -- "${cur#--platform=}"))
        return
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi

    # the archive first, then files (add) or nothing to guess (patterns)
    local i archive_given=0
    for ((i = 2; i < cword; i++)); do
        [[ ${words[i]} != -* ]] && archive_given=1 && break
    done
    if ((archive_given == 0)); then
        _filedir '@(zip|ZIP|z[0-9][0-9]|[0-9][0-9][0-9]|exe|EXE|run)'
    elif [[ ${words[1]} == add ]]; then
        _filedir
    fi
}
complete -F _movrel_cli movrel-cli
