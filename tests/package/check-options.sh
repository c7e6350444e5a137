#!/usr/bin/env bash
# The options a program's --help lists are the ones its man page and its shell completions
# know; the completions offer no other. check-options.sh PROGRAM MAN-PAGE [BASH-FILE ZSH-FILE]
set -euo pipefail
program=$1 man_page=$2 bash_file=${3-} zsh_file=${4-}

# Option lines of --help start with two spaces: "  -o, --output-folder ORDNER", "  --in-place".
help_options=$("$program" --help | grep -oE '^  (-[[:alnum:]], )?--[[:alnum:]-]+' |
    grep -oE -- '--?[[:alnum:]-]+' | sort -u)
[[ -n $help_options ]] || { echo "FAIL $program --help lists no options"; exit 1; }

# Every option a file names: roff writes "\-\-name" and "\-x".
named_options() {
    sed -e 's/\\-/-/g' "$1" | grep -oE -- '(^|[^[:alnum:]-])--?[[:alpha:]][[:alnum:]-]*' |
        grep -oE -- '--?[[:alnum:]-]+' | sort -u
}

failures=0
compare() { # LABEL FILE HOLD-TO-NO-EXTRA
    local named missing extra
    named=$(named_options "$2")
    missing=$(comm -23 <(echo "$help_options") <(echo "$named"))
    if [[ -n $missing ]]; then
        echo "FAIL $1 lacks:" $missing
        failures=$((failures + 1))
    fi
    # The man page may show option forms (a bundle like -fq), so only the completions are held
    # to this; "--" and zsh's own -s -S are no options of the program.
    if $3; then
        extra=$(comm -13 <(echo "$help_options") <(echo "$named") | grep -vxE -- '--|-[sS]' || true)
        if [[ -n $extra ]]; then
            echo "FAIL $1 offers what --help does not list:" $extra
            failures=$((failures + 1))
        fi
    fi
}

compare "$(basename "$man_page")" "$man_page" false
if [[ -n $bash_file ]]; then
    # bash's own flags (compgen -W, complete -F) stand beside the options there, so only its
    # word list of options counts.
    bash_words=$(mktemp)
    trap 'rm -f "$bash_words"' EXIT
    tr '\n' ' ' <"$bash_file" | grep -oE -- "compgen -W '--[^']*'" | sed "s/^compgen -W//" >"$bash_words"
    [[ -s $bash_words ]] || { echo "FAIL no option list found in $bash_file"; exit 1; }
    compare "$(basename "$bash_file")" "$bash_words" true
fi
[[ -z $zsh_file ]] || compare "$(basename "$zsh_file")" "$zsh_file" true

echo "options of $(basename "$program") --help:" $help_options
echo "$failures failed"
[[ $failures -eq 0 ]]
