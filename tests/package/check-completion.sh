#!/usr/bin/env bash
# Completes a table of kalvero-cli command lines in bash and in zsh, in a folder with one
# sub-folder, one file and one file whose name starts with "-", and compares the matches.
# check-completion.sh BASH-COMPLETION-FILE ZSH-COMPLETION-FOLDER
set -euo pipefail
bash_file=$(realpath "$1")
zsh_folder=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir ordner
touch datei.txt ./-strich

# The matches bash offers for the words of a command line; the last word is completed.
bash_matches() {
    bash --norc --noprofile -c '
        source /usr/share/bash-completion/bash_completion
        source "$0"
        compopt() { :; } # outside a real completion it has nothing to set
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        _kalvero_cli kalvero-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"' "$bash_file" "$@" | sed '/^$/d' | sort | xargs
}

zsh_matches() {
    zsh "$here/zsh-complete.zsh" "$zsh_folder" "$1" | sort -u | xargs
}

all_options_bash='-- --force --help --in-place --output-folder= --password-fd= --password-file=
    --quiet --recursive --threads= --version -V -f -h -o -q -r'
all_options_zsh='--force --help --in-place --output-folder --password-fd --password-file --quiet
    --recursive --threads --version -V -f -h -o -q -r'
rekey_options_bash='-- --even-if-random --help --new-password-fd= --new-password-file=
    --password-fd= --password-file= --quiet --recursive --threads= --version -V -h -q -r'
rekey_options_zsh='--even-if-random --help --new-password-fd --new-password-file --password-fd
    --password-file --quiet --recursive --threads --version -V -h -q -r'
check_options_bash='-- --candidates= --help --password-fd= --password-file= --quiet --threads=
    --version -V -h -q'
check_options_zsh='--candidates --help --password-fd --password-file --quiet --threads
    --version -V -h -q'

failures=0
# The bash completion runs inside the user's shell: shellcheck is to find nothing in it.
if ! command -v shellcheck >/dev/null; then
    echo "FAIL shellcheck is not installed"
    failures=$((failures + 1))
elif ! shellcheck --shell=bash "$bash_file"; then
    echo "FAIL shellcheck finds fault with $bash_file"
    failures=$((failures + 1))
fi

expect() {
    local shell=$1 line=$2 expected actual
    expected=$(xargs <<<"$3" | tr ' ' '\n' | sort | xargs)
    if [[ $shell == bash ]]; then
        local words
        read -ra words <<<"$line"
        [[ $line == *' ' ]] && words+=("")
        actual=$(bash_matches "${words[@]}")
    else
        actual=$(zsh_matches "$line")
    fi
    if [[ $actual == "$expected" ]]; then
        echo "ok   $shell: '$line' -> $actual"
    else
        echo "FAIL $shell: '$line' -> '$actual', expected '$expected'"
        failures=$((failures + 1))
    fi
}

#      shell line                                      expected matches
expect bash 'kalvero-cli '                             'check decode encode rekey'
expect bash 'kalvero-cli d'                            'decode'
expect bash 'kalvero-cli encode -'                     "$all_options_bash"
expect bash 'kalvero-cli encode --pass'                '--password-fd= --password-file='
expect bash 'kalvero-cli encode --threads='            ''
expect bash 'kalvero-cli decode -o '                   'ordner'
expect bash 'kalvero-cli decode --password-file da'    'datei.txt'
expect bash 'kalvero-cli -f encode da'                 'datei.txt'
expect bash 'kalvero-cli encode -- -'                  '-strich'
expect bash 'kalvero-cli rekey --new'                  '--new-password-fd= --new-password-file='
expect bash 'kalvero-cli rekey -o'                     ''
expect bash 'kalvero-cli rekey -'                      "$rekey_options_bash"
expect bash 'kalvero-cli decode --new'                 ''
expect bash 'kalvero-cli rekey --new-password-file da' 'datei.txt'
expect bash 'kalvero-cli rekey -r '                    '-strich datei.txt ordner'
expect bash 'kalvero-cli check -'                      "$check_options_bash"
expect bash 'kalvero-cli check --candidates da'        'datei.txt'
expect bash 'kalvero-cli encode --cand'                ''
expect zsh  'kalvero-cli '                             'check decode encode rekey'
expect zsh  'kalvero-cli encode -'                     "$all_options_zsh -strich"
expect zsh  'kalvero-cli encode --pass'                '--password-fd --password-file'
expect zsh  'kalvero-cli decode -o '                   'ordner'
expect zsh  'kalvero-cli decode --output-folder='      'ordner'
expect zsh  'kalvero-cli -f encode da'                 'datei.txt'
expect zsh  'kalvero-cli encode -- -'                  '-strich'
expect zsh  'kalvero-cli rekey --new'                  '--new-password-fd --new-password-file'
expect zsh  'kalvero-cli rekey -'                      "$rekey_options_zsh -strich"
expect zsh  'kalvero-cli decode --new'                 ''
expect zsh  'kalvero-cli rekey --new-password-file='   '-strich datei.txt ordner'
expect zsh  'kalvero-cli check -'                      "$check_options_zsh -strich"
expect zsh  'kalvero-cli check --candidates='          '-strich datei.txt ordner'
expect zsh  'kalvero-cli encode --cand'                ''
expect zsh  'kalvero-cli --help '                      ''

echo "$failures failed"
[[ $failures -eq 0 ]]
