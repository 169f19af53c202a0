# Sourced by the tests under Wine: the registry read through Wine's reg.
#
# Wine's own programs (reg, cmd, msiexec, winepath) are started by their path
# in the prefix: started by a bare name, Wine first starts start.exe to look
# the program up, a second Wine process for every call, which doubles its
# time and more than doubles its CPU. wine_sys NAME: that path (for a start
# through timeout, which runs Wine itself); `wine NAME ...` and winepath go
# there by themselves. wine_program PROGRAM: what `wine` is given for
# PROGRAM, for a `wine` of a script's own.
wine_sys() { printf '%s\n' "$WINEPREFIX/drive_c/windows/system32/$1.exe"; }
wine_program() {
  case $1 in
    reg | cmd | msiexec | winepath) wine_sys "$1" ;;
    *) printf '%s\n' "$1" ;;
  esac
}
wine() {
  [ $# -eq 0 ] || set -- "$(wine_program "$1")" "${@:2}"
  command wine "$@"
}
winepath() { wine winepath "$@"; }
# wine reg query ARGS..., without carriage returns; asked again when Wine
# failed to start it (reg always answers: on standard output, or with a line
# of its own on standard error for a missing key or value). Status 0 found,
# 1 missing, 2 when reg never answered.
reg_query() {
  local f rc
  f=$(mktemp -d "${TMPDIR:-/tmp}/snowmere-reg.XXXXXX") || return 2
  for _ in 1 2 3; do
    wine reg query "$@" >"$f/out" 2>"$f/err"
    rc=$?
    if [ -s "$f/out" ] || grep -q '^reg: ' "$f/err"; then break; fi
    rc=2
    sleep 1
  done
  tr -d '\r' <"$f/out"
  rm -rf "$f"
  return "$rc"
}
regval() {  # key value -> its data (empty when missing)
  reg_query "$1" /v "$2" | awk -v n="$2" '$1 == n { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}
