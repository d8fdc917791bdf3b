# bash completion for pare: it takes one style sheet or script, so only
# .css and .js files are offered, and directories on the way to them.
_pare() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  COMPREPLY=()
  # One file per run: nothing is offered after it.
  [ "$COMP_CWORD" -eq 1 ] || return 0
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W '--help --version' -- "$cur")
    return 0
  fi
  # The names keep their slashes and spaces as names (not words).
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(
    compgen -d -- "$cur"
    compgen -f -X '!*.css' -- "$cur"
    compgen -f -X '!*.js' -- "$cur"
  )
}
complete -F _pare pare
