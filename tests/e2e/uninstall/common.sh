# What the uninstall tests share: the program and its tools copied into the
# prefix, the product played onto the machine, snapshots of the drive and
# the registry, and the steps of a run through the program's screens.
# Sourced by the test scripts, which run under tests/wine-run:
#
#   tests/wine-run SCRIPT KESTRELVIN.EXE UIAUTO.EXE PLAYSETUP.EXE
#
# tests/wine-run provides the isolated prefix (WINE, WINEPREFIX, WINESERVER,
# DISPLAY). uiauto_probe.dll must lie beside uiauto.exe. Needs jq, python3
# and, for the cases that make a folder undeletable, chattr on a file system
# that has the immutable flag.
set -u

if [ $# -ne 3 ] || [ -z "${WINE:-}" ] || [ -z "${WINEPREFIX:-}" ]; then
  echo "usage: tests/wine-run $0 KESTRELVIN.EXE UIAUTO.EXE PLAYSETUP.EXE" >&2; exit 2
fi
for tool in jq python3; do
  command -v $tool >/dev/null || { echo "$tool is needed" >&2; exit 2; }
done

readonly here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The interpreter itself: a version manager's python3 shim takes a second
# to start, and the snapshots call it often.
python=$(python3 -c 'import sys; print(sys.executable)') || exit 2
readonly APP=Kestrelvin.exe
readonly PRODUCT="QuintelMarrow© ActiveX control"
readonly TITLE="$PRODUCT Uninstall"
readonly QUESTION="Are you sure to uninstall $PRODUCT?"
readonly DONE="$PRODUCT has been removed."
readonly SAFETY=" (left in place for safety)"
# The registry places as the program names them in its message.
readonly SETTINGS_ROOT='HKEY_CURRENT_USER\Software\VB and VBA Program Settings'
readonly SETTINGS_KEY="$SETTINGS_ROOT\\QuintelMarrow 6.5"
readonly UNINSTALL='HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall'
readonly PRODUCT_KEY="$UNINSTALL\\QuintelMarrow© 6.5 ActiveX control"
# Where Wine keeps the 32-bit view of HKLM\Software, as a registry export
# of the 64-bit view shows it; the key of the 64-bit view is PRODUCT_KEY.
readonly UNINSTALL32='HKEY_LOCAL_MACHINE\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall'
readonly KEY32="$UNINSTALL32\\QuintelMarrow© 6.5 ActiveX control"

# The programs run from the prefix's C: drive, as an installed uninstaller
# would, so that every path they see is an ordinary Windows path; so does
# every wine command, from that folder as its working folder.
readonly dir=$WINEPREFIX/drive_c/e2e
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrelvin-uninstall.XXXXXX")
mkdir -p "$dir"
cp "$1" "$dir/$APP" && cp "$2" "$(dirname "$2")/uiauto_probe.dll" "$3" "$dir/" || exit 2
cd "$dir" || exit 2
# A whole uninstall with its snapshots takes a while on a busy machine.
CASE_LIMIT=300
. "$here/../lib.sh"

# ---- Checking -----------------------------------------------------------------

case_failed=0
fail() { echo "  FAIL: $*"; case_failed=1; }

# expect WHAT JSON JQ-FILTER [JQ-ARGS...]: the filter must give true for JSON.
expect() {
  local what=$1 json=$2 filter=$3; shift 3
  jq -e --arg title "$TITLE" "$@" "$filter" <<<"$json" >/dev/null 2>&1 && return 0
  fail "$what"; echo "    filter: $filter"; echo "    on: $(head -c 900 <<<"$json")"
  return 1
}

# same WHAT EXPECTED-FILE ACTUAL-FILE: the two must be equal.
same() {
  diff -q "$2" "$3" >/dev/null && return 0
  fail "$1"; diff "$2" "$3" | head -n 30 | sed 's/^/    /'
  return 1
}

# The message naming what was left: one line per item.
report_text() {
  local nl=$'\r\n' text item
  text="Some parts of $PRODUCT were not removed:$nl"
  for item in "$@"; do text+="$nl$item"; done
  printf '%s' "$text$nl${nl}Close any program that may be using them, and remove by hand what belongs to $PRODUCT."
}

# The paragraphs that end the message, one for each folder of the machine's
# that a setting or the Uninstall entry named: said apart, never listed.
machine_text() {
  local nl=$'\r\n' folder
  for folder in "$@"; do
    printf '%s' "$nl${nl}$folder belongs to the system, not to $PRODUCT: it was not removed."
  done
}

# The same for one of the user's own folders: the user's, not the system's.
own_folder_text() {
  local nl=$'\r\n' folder
  for folder in "$@"; do
    printf '%s' "$nl${nl}$folder is one of your own folders, not $PRODUCT's: it was not removed."
  done
}

# The Linux path of a path on drive C:.
linux_path() {
  local p=${1#[Cc]:\\}
  printf '%s' "$WINEPREFIX/drive_c/${p//\\//}"
}

# ---- The product --------------------------------------------------------------

# setup_product [PLAYSETUP-OPTIONS...]: plays the product's setup; sets
# install and group (the folders it made) and programs (the Programs folder).
setup_product() {
  local out
  out=$(wine_cmd "$dir/playsetup.exe" "$@" | tr -d '\r') || { fail "playsetup $*: $out"; return 1; }
  read_setup_output "$out"
}
read_setup_output() {
  install=$(sed -n 's/^install=//p' <<<"$1")
  group=$(sed -n 's/^group=//p' <<<"$1")
  programs=${group%\\*}
  # Anything else would make the cleanup below remove something else.
  [[ $install == 'C:\Program Files (x86)\QuintelMarrow' && $group == 'C:\users\'*'\Programs\QuintelMarrow' ]] ||
    { fail "playsetup made unexpected folders: $1"; return 1; }
  # For the cleanup, should the case be ended from outside.
  printf 'install=%q group=%q programs=%q\n' "$install" "$group" "$programs" >>"$work/case.state"
}

# hold_setup NAME: plays the setup, and keeps the installation folder's file
# NAME open (without sharing its deletion) until the case ends.
hold_setup() {
  : >"$work/hold"
  "$(loader_for "$dir/playsetup.exe")" "$dir/playsetup.exe" --hold "$1" >"$work/hold" 2>&1 &
  holder=$!
  await_output "$holder" "$work/hold" '^held=' ||
    { fail "playsetup does not hold $1: $(cat "$work/hold")"; return 1; }
  read_setup_output "$(tr -d '\r' <"$work/hold")"
}

# make_immutable LINUX-PATH: nothing can delete it, not even root, until the
# case ends (tests run as root, so permissions would not stop a deletion).
immutable=()
make_immutable() {
  chattr +i "$1" 2>"$work/chattr" || { fail "chattr +i $1: $(cat "$work/chattr")"; return 1; }
  immutable+=("$1")
  printf 'immutable+=(%q)\n' "$1" >>"$work/case.state"
}

# Removes what a case left in the prefix: its processes, the product's
# folders and keys, and the keys it added. Everything is named exactly.
cleanup_case() {
  local path
  end_pids "${started[@]}" ${holder:-} ${watch_pid:-}
  started=(); holder=; watch_pid=; app_exe= app_cwd=
  ui wait-gone --exe "$APP" --timeout "$T" >/dev/null
  for path in "${immutable[@]}"; do chattr -i "$path"; done
  immutable=()
  for path in "${install:-}" "${group:-}"; do
    [[ $path == *'\QuintelMarrow' ]] && rm -rf "$(linux_path "$path")"
  done
  install= group= programs=
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[-%s]\r\n\r\n[-%s]\r\n\r\n[-%s]\r\n' \
    "$SETTINGS_KEY" "$KEY32" "$PRODUCT_KEY" | iconv -f UTF-8 -t UTF-16 >"$dir/cleanup.reg"
  wine_cmd "$REGEDIT" /S cleanup.reg >/dev/null 2>&1
  rm -f "$dir/cleanup.reg"
}

# ---- Snapshots ----------------------------------------------------------------

# snapshot NAME [near]: the drive and the registry as $work/NAME.snap. The
# registry is all of HKLM (which holds both views) and HKCU; with "near",
# HKCU and the CurrentVersion keys of both views only, where the program
# deletes and where Windows keeps what belongs to programs: exporting all of
# HKLM (mostly its file classes) takes seconds. The exports pass through
# C:\e2e and leave it before the drive is read.
readonly NEAR_KEYS=('HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion'
                    'HKEY_LOCAL_MACHINE\Software\Wow6432Node\Microsoft\Windows\CurrentVersion')
declare -A scope_of

# reg_exe ARGS...: Wine's reg.exe with those arguments, its output in
# $work/reg.out. reg.exe has been seen to fail now and then on a busy
# machine, right after a case ends. What the tests ask of it (add, export
# and delete, all forced) leaves the same registry and files when done
# twice, so it gets a second try, and each failure shows what it said.
reg_exe() {
  local try
  for try in 1 2; do
    wine_cmd "$REG" "$@" >"$work/reg.out" 2>&1 && return 0
    echo "  reg $1 $2 failed (try $try): $(tr -d '\r' <"$work/reg.out" | head -c 500)"
    sleep 1
  done
  return 1
}

# export_key KEY FILE: the key exported into C:\e2e\FILE.
export_key() {
  reg_exe export "$1" "$2" /y || { fail "reg export $1"; return 1; }
}

snapshot() {
  local keys=(HKLM HKCU) key exports=() i=0
  [ "${2:-}" = near ] && keys=("${NEAR_KEYS[@]}" HKCU)
  for key in "${keys[@]}"; do
    i=$((i + 1))
    export_key "$key" "snap-$i.reg" || return 1
    mv "$dir/snap-$i.reg" "$work/" || { fail "could not move the export of $key"; return 1; }
    exports+=("$work/snap-$i.reg")
  done
  "$python" "$here/snapshot.py" take "$work/$1.snap" "$WINEPREFIX/drive_c" "${exports[@]}"
  scope_of[$1]=${2:-all}
}

# without NAME [--tree PLACE | --only PLACE]...: the snapshot without those.
without() { local name=$1; shift; "$python" "$here/snapshot.py" less "$work/$name.snap" "$@"; }

# inside NAME PLACE: what the snapshot holds inside PLACE.
inside() { "$python" "$here/snapshot.py" inside "$work/$1.snap" "$2"; }

# The product's places, as the setup made them.
product_trees() {
  printf -- '--tree\n%s\n' "$install" "$group" "$SETTINGS_KEY" "$KEY32"
}

# The parent keys the setup makes when they are missing. They are not the
# product's and stay; a fresh prefix may or may not hold them already, in
# either view, so only their own lines are left out, on both sides.
readonly PARENT_KEYS=(--only "$SETTINGS_ROOT" --only "$UNINSTALL" --only "$UNINSTALL32")

# same_as_start WHAT NAME [LESS-ARGS...]: the snapshot NAME, less the
# product, the parent keys' own lines and LESS-ARGS (as `without` takes
# them), is the prefix as the script found it, less the same.
same_as_start() {
  local what=$1 name=$2 trees; shift 2
  mapfile -t trees < <(product_trees)
  without "$name" "${trees[@]}" "${PARENT_KEYS[@]}" "$@" >"$work/start.txt"
  without "pristine-${scope_of[$name]}" "${PARENT_KEYS[@]}" "$@" >"$work/pristine.txt"
  same "$what" "$work/pristine.txt" "$work/start.txt"
}

# check_clean_start NAME [PLACE...]: the snapshot, less the product and the
# case's own PLACEs, is the prefix as the script found it. Catches a case
# that left something behind, and a setup that made more than the product.
check_clean_start() {
  local name=$1 extra=() place; shift
  for place in "$@"; do extra+=(--tree "$place"); done
  same_as_start "the prefix, less the product, is as at the start" "$name" "${extra[@]}"
}

# check_removed BEFORE AFTER PLACE...: AFTER is BEFORE less those places and
# everything inside them; nothing else on the drive or in the registry
# changed, not even an attribute.
check_removed() {
  local before=$1 after=$2 args=() place; shift 2
  for place in "$@"; do args+=(--tree "$place"); done
  without "$before" "${args[@]}" >"$work/expected.txt"
  same "after the run: exactly the product's places gone" "$work/expected.txt" "$work/$after.snap"
}

# ---- The program's screens ----------------------------------------------------

# next_box [PREVIOUS-HWND]: the message box the program shows, once it is
# not PREVIOUS any more (a box just answered may still be on the screen).
next_box() {
  local box i
  for ((i = 0; i < T / 200; i++)); do
    box=$(ui messagebox --exe "$APP" --timeout "$T") || break
    [ "$(jq -r .hwnd <<<"$box")" != "${1:-}" ] && { printf '%s' "$box"; return 0; }
    nap 0.2
  done
  return 1
}

# check_box WHAT JSON TEXT ICON BUTTONS: BUTTONS "ok" or "okcancel". One jq
# names every part that differs.
check_box() {
  local what=$1 box=$2 text=$3 icon=$4 buttons='[[1, "OK", true]]' wrong part
  [ "$5" = okcancel ] && buttons='[[1, "OK", true], [2, "Cancel", false]]'
  wrong=$(jq -r --arg title "$TITLE" --arg text "$text" --arg icon "$icon" --argjson buttons "$buttons" '
    (if .title == $title then empty else "title" end),
    (if .text == $text then empty else "text" end),
    (if .icon == $icon then empty else "icon \($icon)" end),
    (if [.buttons[] | [.id, .text, .default]] == $buttons then empty else "buttons" end)' \
    <<<"$box" 2>/dev/null) || wrong="not a message box"
  [ -z "$wrong" ] && return 0
  while read -r part; do fail "$what: $part"; done <<<"$wrong"
  echo "    expected: text \"$text\", icon $icon, buttons $buttons"
  echo "    on: $(head -c 900 <<<"$box")"
  return 1
}

# open_main: starts the program and says OK to its question; `main` is the
# main window and `uninstall` its Uninstall button.
open_main() {
  main= uninstall= box=
  start_app
  box=$(next_box) || { fail "no question"; return 1; }
  check_box "question" "$box" "$QUESTION" question okcancel
  if ! ui press-button "$(jq -r .hwnd <<<"$box")" 1; then
    # A box found as it was going away (a copy from the case before): look again.
    box=$(next_box "$(jq -r .hwnd <<<"$box")") || { fail "no question"; return 1; }
    ui press-button "$(jq -r .hwnd <<<"$box")" 1 || { fail "could not press OK on the question"; return 1; }
  fi
  main=$(ui wait-window --exe "$APP" --class KestrelvinForm --timeout "$T" | jq -r .hwnd)
  [ -n "$main" ] || { fail "no main window"; return 1; }
  find_uninstall_button || { fail "no Uninstall button"; return 1; }
  box=$(jq -r .hwnd <<<"$box")
}

# find_uninstall_button: `uninstall`, the Uninstall button of the window
# `main`, as uiauto's dump of that window lists it. On a busy machine that
# dump has been seen to come back without the button of a window already
# shown; it reads and changes nothing, so it gets two more tries, and each
# dump without the button is shown.
find_uninstall_button() {
  local dump try
  for try in 1 2 3; do
    dump=$(ui dump "$main" 2>"$work/dump.err")
    uninstall=$(jq -r 'select(.type == "child" and .text == "&Uninstall") | .hwnd' <<<"$dump" 2>/dev/null)
    [ -n "$uninstall" ] && return 0
    echo "  no Uninstall button in the dump (try $try): $(head -c 900 <<<"$dump")"
    echo "    its errors: $(head -c 500 "$work/dump.err")"
    nap 0.5
  done
  return 1
}

# warning STORED-PATH: clicks Uninstall and checks the warning, left open in
# `box`.
warning() {
  ui click "$uninstall" || { fail "could not click Uninstall"; return 1; }
  local json
  json=$(next_box "$box") || { fail "no warning"; return 1; }
  check_box "warning" "$json" \
    "The uninstall will delete the whole content inside the folder: \"$1\"" exclamation okcancel
  box=$(jq -r .hwnd <<<"$json")
}

# finish TEXT ICON: says OK to the warning, checks the closing message, says
# OK, and sees the program end by itself.
finish() {
  ui press-button "$box" 1 || { fail "could not press OK on the warning"; return 1; }
  local json
  json=$(next_box "$box") || { fail "no closing message"; return 1; }
  check_box "closing message" "$json" "$1" "$2" ok
  ui press-button "$(jq -r .hwnd <<<"$json")" 1 || { fail "could not press OK"; return 1; }
  ui wait-gone --exe "$APP" --timeout "$T" >/dev/null || { fail "the program keeps running"; return 1; }
  wait_unix_exit "$app" || { fail "the program's process keeps running"; return 1; }
  # The exit code tells the outcome (as a Linux exit status holds it, its
  # low byte): 0 when nothing is left, 3010 when only the restart's work
  # is, 1603 when parts are.
  local expected=0
  [[ "$1" == *"will be deleted when Windows restarts"* ]] && expected=$((3010 & 255))
  [ "$2" = exclamation ] && expected=$((1603 & 255))
  wait "$app"; local rc=$?
  [ $rc -eq $expected ] || fail "the program ended with $rc, not $expected"
}

# uninstall STORED-PATH TEXT ICON: one whole run, every answer OK.
uninstall() { open_main && warning "$1" && finish "$2" "$3"; }

# uninstall_removes STORED-PATH TEXT ICON [OPTION...] --gone PLACE...: what
# most cases do once the product is set up. The snapshot `before`, the
# prefix as at the start but for the product, one whole run (every answer
# OK, the closing message TEXT with ICON), the snapshot `after`, and after
# is before less exactly the PLACEs. Stops at the first step that fails.
# The options add checks, each where it is named here:
#   --holds TEXT MESSAGE  `before` must hold TEXT, else MESSAGE, and stop
#   --own PLACE           the case's own place beside the product, with all
#                         inside it, is left out of the start check
#   --own-lines KEY       so are that key's own lines (its values)
#   --no-start-check      no start check
#   --kept PLACE MESSAGE  after the run the file PLACE must be there, else
#                         MESSAGE
uninstall_removes() {
  local path=$1 text=$2 icon=$3 own=() holds=() kept=() start_check=1 i; shift 3
  while [ $# -gt 0 ] && [ "$1" != --gone ]; do
    case $1 in
      --holds) holds+=("$2" "$3"); shift 3 ;;
      --own) own+=(--tree "$2"); shift 2 ;;
      --own-lines) own+=(--only "$2"); shift 2 ;;
      --no-start-check) start_check=; shift ;;
      --kept) kept+=("$2" "$3"); shift 3 ;;
      *) fail "uninstall_removes: no option $1"; return 1 ;;
    esac
  done
  [ "${1:-}" = --gone ] || { fail "uninstall_removes: no --gone list"; return 1; }
  shift

  snapshot before near || return 1
  for ((i = 0; i < ${#holds[@]}; i += 2)); do
    grep -qF -- "${holds[i]}" "$work/before.snap" || { fail "${holds[i + 1]}"; return 1; }
  done
  if [ -n "$start_check" ]; then
    local less="the product"
    [ ${#own[@]} -gt 0 ] && less+=" and the case's own places"
    same_as_start "the prefix, less $less, is as at the start" before "${own[@]}" || return 1
  fi
  uninstall "$path" "$text" "$icon" || return 1
  snapshot after near || return 1
  for ((i = 0; i < ${#kept[@]}; i += 2)); do
    [ -e "$(linux_path "${kept[i]}")" ] || fail "${kept[i + 1]}"
  done
  check_removed before after "$@"
}

# ---- Running --------------------------------------------------------------------

# A case ended from outside left what its cleanup needs in case.state.
end_case() {
  [ "${1:-}" = ended ] && [ -f "$work/case.state" ] && . "$work/case.state"
  cleanup_case
}

at_exit() {
  local path
  for path in "${immutable[@]}"; do chattr -i "$path"; done
  cleanup_case >/dev/null 2>&1
  rm -rf "$work"
}
# A test stopped from outside still undoes chattr +i (lib.sh's traps call
# at_exit), or the prefix could not be removed.

# The prefix as the script found it, with the tools copied in; with all of
# HKLM only for a script that takes whole snapshots (it sets WHOLE_SNAPSHOTS
# before it sources this file), for that export is by far the slowest.
if [ -n "${WHOLE_SNAPSHOTS:-}" ]; then
  snapshot pristine-all || exit 1
  "$python" "$here/snapshot.py" near "$work/pristine-all.snap" "${NEAR_KEYS[@]}" \
    'HKEY_CURRENT_USER' >"$work/pristine-near.snap" || exit 1
else
  snapshot pristine-near near || exit 1
fi
