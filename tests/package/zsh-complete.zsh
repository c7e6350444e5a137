#!/usr/bin/env zsh
# Prints what zsh offers when TAB is pressed at the end of LINE, one match a line, with the
# completion functions of FOLDER first in fpath: zsh-complete.zsh FOLDER LINE
# zsh completes only inside its line editor, so an interactive zsh runs on a pseudo-terminal
# and reports every match its completion functions add.
zmodload zsh/zpty || exit 2
local folder=$1 line=$2
zpty shell zsh -f -i
zpty -w shell "PROMPT= ; fpath=(${(q)folder} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w shell 'compadd () { builtin compadd -O __hits "$@"; print -l -- "<hit>"${^__hits}; builtin compadd "$@" }'
zpty -w shell 'finish () { print "<done>"; exit }; zle -N finish; bindkey "^X" finish'
zpty -w shell "print '<start>'"
zpty -n -w shell "$line"$'\t'$'\C-x'
local out started=false
while zpty -r shell out; do
  out=${out//$'\r'/}
  if ! $started; then
    [[ $out == *'<start>'* && $out != *print* ]] && started=true
    continue
  fi
  [[ $out == *'<done>'* ]] && break
  [[ $out == *'<hit>'* && -n ${out#*<hit>} ]] && print -r -- "${out#*<hit>}"
done
zpty -d shell
