# bash completion for kalvero-cli: the commands (encode, decode, rekey, check), the options and
# file names.
_kalvero_cli() {
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
    --password-file | --new-password-file | --candidates)
        _filedir
        return
        ;;
    -o | --output-folder)
        _filedir -d
        return
        ;;
    --password-fd | --new-password-fd | --threads)
        return
        ;;
    esac
    $split && return

    local i command="" options_ended=false
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
        --) options_ended=true ;;
        encode | decode | rekey | check) [[ -z $command ]] && command=${words[i]} ;;
        esac
    done

    if [[ $cur == -* ]] && ! $options_ended; then
        if [[ $command == rekey ]]; then
            # rekey codes in place, and only it takes a new password.
            mapfile -t COMPREPLY < <(compgen -W '--password-file= --password-fd=
                --new-password-file= --new-password-fd= --even-if-random -r --recursive -q
                --quiet --threads= -h --help -V --version --' -- "$cur")
        elif [[ $command == check ]]; then
            # check writes nothing: no output, no force, no folders.
            mapfile -t COMPREPLY < <(compgen -W '--password-file= --password-fd=
                --candidates= -q --quiet --threads= -h --help -V --version --' -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W '--password-file= --password-fd= -o
                --output-folder= --in-place -r --recursive -f --force -q --quiet --threads=
                -h --help -V --version --' -- "$cur")
        fi
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
    elif [[ -z $command ]]; then
        mapfile -t COMPREPLY < <(compgen -W 'encode decode rekey check' -- "$cur")
    else
        _filedir
    fi
}
complete -F _kalvero_cli kalvero-cli
