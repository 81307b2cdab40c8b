#!/usr/bin/env bash
# End-to-end tests of Kestrelvin.exe: the start-up question, the single
# running copy, and the main window with its ways out. Each case starts the
# real program under Wine and drives it with uiauto.exe.
#
#   tests/wine-run tests/e2e/startup_test.sh KESTRELVIN.EXE UIAUTO.EXE
#
# tests/wine-run provides the isolated prefix (WINE, WINEPREFIX, WINESERVER,
# DISPLAY on a 1024x768 screen at 96 DPI). uiauto_probe.dll must lie beside
# uiauto.exe. Needs jq.
set -u

if [ $# -ne 2 ] || [ -z "${WINE:-}" ] || [ -z "${WINEPREFIX:-}" ]; then
  echo "usage: tests/wine-run $0 KESTRELVIN.EXE UIAUTO.EXE" >&2; exit 2
fi
command -v jq >/dev/null || { echo "jq is needed" >&2; exit 2; }

readonly APP=Kestrelvin.exe
readonly TITLE="QuintelMarrow© ActiveX control Uninstall"
readonly QUESTION="Are you sure to uninstall QuintelMarrow© ActiveX control?"
readonly COMMENT="Press the Uninstall button to remove QuintelMarrow© ActiveX control"

# The programs run from the prefix's C: drive, as an installed uninstaller
# would, so that every path they see is an ordinary Windows path.
dir=$WINEPREFIX/drive_c/e2e
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrelvin-e2e.XXXXXX")
mkdir -p "$dir"
cp "$1" "$dir/$APP" && cp "$2" "$(dirname "$2")/uiauto_probe.dll" "$dir/" || exit 2
. "$(dirname "$0")/lib.sh"

# Ends what the case left running (our own processes only, by id).
stop_apps() {
  end_pids "${started[@]}" ${watch_pid:-}
  started=(); watch_pid=
  ui wait-gone --exe "$APP" --timeout "$T" >/dev/null
}
end_case() { stop_apps; }

case_failed=0
fail() { echo "  FAIL: $*"; case_failed=1; }

# expect WHAT JSON JQ-FILTER [JQ-ARGS...]: the filter must give true for JSON.
expect() {
  local what=$1 json=$2 filter=$3; shift 3
  jq -e --arg title "$TITLE" --arg question "$QUESTION" --arg comment "$COMMENT" "$@" \
     "$filter" <<<"$json" >/dev/null 2>&1 && return 0
  fail "$what"; echo "    filter: $filter"; echo "    on: $(head -c 600 <<<"$json")"
  return 1
}

# Starts `uiauto no-window` and returns once it is watching; finish_watch
# then waits for its verdict: no window shown, and the process gone.
start_watch() {
  : >"$work/watch"
  ui no-window --exe "$APP" --for "$T" --until-exit "$@" >"$work/watch" &
  watch_pid=$!
  await_output "$watch_pid" "$work/watch" '"watching"' ||
    { fail "the window watcher did not start"; return 1; }
}
finish_watch() {
  wait "$watch_pid"; local rc=$?; watch_pid=
  local verdict; verdict=$(tail -n 1 "$work/watch")
  [ $rc -eq 0 ] || { fail "a window showed: $verdict"; return 1; }
  expect "the program ended" "$verdict" '.exited == true'
}

question() { ui messagebox --exe "$APP" --timeout "$T"; }

# Starts the program and answers OK; `main` is then the main window.
open_main() {
  main=
  start_app
  local box; box=$(question) || { fail "no question box"; return 1; }
  box=$(jq -r .hwnd <<<"$box")
  ui press-button "$box" 1 || { fail "could not press OK"; return 1; }
  main=$(ui wait-window --exe "$APP" --not "$box" --timeout "$T" | jq -r .hwnd)
  [ -n "$main" ] || { fail "no main window"; return 1; }
}

# ---- Cases ------------------------------------------------------------------

case_question() {
  start_app
  local box; box=$(question) || { fail "no question box"; return; }
  expect "box title" "$box" '.title == $title'
  expect "box text" "$box" '.text == $question'
  expect "OK and Cancel, OK the default" "$box" \
    '[.buttons[] | [.id, .text, .default]] == [[1, "OK", true], [2, "Cancel", false]]'
  expect "question icon" "$box" '.icon == "question"'
  local hwnd; hwnd=$(jq -r .hwnd <<<"$box")
  expect "nothing else shows while it asks" "$(ui list --exe "$APP" | jq -s -c .)" \
    "[.[] | select(.visible) | .hwnd] == [\"$hwnd\"]"
}

# Refusing the question ends the program without a main window.
case_question_refused() {
  local how=$1
  start_app
  local box; box=$(question) || { fail "no question box"; return; }
  box=$(jq -r .hwnd <<<"$box")
  start_watch --ignore "$box" || return
  case $how in
    cancel) ui press-button "$box" 2 ;;
    esc) ui key "$box" ESC >/dev/null ;;
  esac
  finish_watch
}

case_second_copy() {
  start_app
  local box; box=$(question) || { fail "no question box"; return; }
  local first hwnd
  first=$(jq -r .pid <<<"$box"); hwnd=$(jq -r .hwnd <<<"$box")
  start_watch --except-pid "$first" || return
  start_app
  wait_unix_exit "$app" || fail "the second copy keeps running"
  finish_watch
  expect "the first copy still asks" "$(ui list --exe "$APP" | jq -s -c .)" \
    "[.[] | select(.visible) | [.hwnd, .pid]] == [[\"$hwnd\", $first]]"
}

case_main_window() {
  open_main || return
  local dump; dump=$(ui dump "$main") || { fail "cannot read the main window"; return; }
  local win children focus
  win=$(jq -c 'select(.type == "window")' <<<"$dump")
  children=$(jq -s -c 'map(select(.type == "child" and .parent == "'"$main"'"))' <<<"$dump")
  focus=$(jq -c 'select(.type == "focus")' <<<"$dump")

  # A fixed dialog frame and nothing of a caption.
  local style exstyle row bit want name
  style=$(jq -r .style <<<"$win"); exstyle=$(jq -r .exstyle <<<"$win")
  while read -r bit want name; do
    [ $(( (style & bit) != 0 )) -eq "$want" ] || fail "style $name should be $want"
  done <<'EOF'
0x00400000 1 WS_DLGFRAME
0x00800000 0 WS_BORDER(caption)
0x00080000 0 WS_SYSMENU
0x00020000 0 WS_MINIMIZEBOX
0x00010000 0 WS_MAXIMIZEBOX
0x00040000 0 WS_THICKFRAME
EOF
  (( exstyle & 0x40000 )) && fail "WS_EX_APPWINDOW puts it in the taskbar"
  if ! (( exstyle & 0x80 )); then
    expect "not in the taskbar: owned by a hidden window" "$win" \
      '.owner != "0x0" and .owner_visible == false'
  fi

  expect "client area 356x119" "$win" '.client.w == 356 and .client.h == 119'
  expect "a 1024x768 screen" "$win" '.screen_w == 1024 and .screen_h == 768'
  expect "centred on the screen" "$win" \
    '((.rect.x - (.screen_w - .rect.w) / 2) | fabs) <= 2 and
     ((.rect.y - (.screen_h - .rect.h) / 2) | fabs) <= 2'

  # Controls by their text: class and place in the client area ("-": sized
  # by the text, not checked).
  local text class x y w h place
  while IFS='|' read -r text class x y w h; do
    place=".rect.x == $x and .rect.y == $y"
    [ "$w" = - ] || place+=" and .rect.w == $w"
    [ "$h" = - ] || place+=" and .rect.h == $h"
    expect "one $class \"$text\" at $x,$y size $w x $h" "$children" \
      "[.[] | select(.text == \$text and (.class | ascii_downcase) == \"$class\")] |
       length == 1 and (.[0] | $place)" --arg text "$text"
  done <<EOF
$TITLE|static|88|8|-|-
$COMMENT|static|104|32|247|-
·|static|88|28|-|-
|static|4|4|75|70
&Cancel|button|180|88|81|25
&Uninstall|button|268|88|81|25
EOF

  fonts_readable "title in Arial bold 8.25 pt" &&
  expect "title in Arial bold 8.25 pt" "$children" \
    '.[] | select(.text == $title) | .font.face == "Arial" and .font.weight >= 700 and .font.height == -11'
  expect "only the buttons take Tab" "$children" \
    '[.[] | select(.tabstop) | .text] | sort == ["&Cancel", "&Uninstall"]'
  local uninstall; uninstall=$(jq -r '.[] | select(.text == "&Uninstall") | .hwnd' <<<"$children")
  expect "focus on Uninstall" "$focus" ".focus == \"$uninstall\""
}

# At 144 DPI every twips measure scales by 1.5 (MulDiv rounds halves up).
# Wine takes the DPI from the user's desktop settings as its server starts:
# the case has a prefix of its own, with the DPI written before that.
case_main_window_144dpi() {
  own_prefix 144dpi 'Control Panel\\Desktop' '"LogPixels"=dword:00000090' || return
  open_main || return
  local dump; dump=$(ui dump "$main")
  expect "client area 534x179" "$(jq -c 'select(.type == "window")' <<<"$dump")" \
    '.client.w == 534 and .client.h == 179'
  local children text x y w h
  children=$(jq -s -c 'map(select(.type == "child" and .parent == "'"$main"'"))' <<<"$dump")
  while IFS='|' read -r text x y w h; do
    expect "\"$text\" at $x,$y size $w x $h" "$children" \
      "[.[] | select(.text == \$text)] | length == 1 and
       (.[0].rect | .x == $x and .y == $y and .w == $w and .h == $h)" --arg text "$text"
  done <<EOF
&Cancel|270|132|122|38
&Uninstall|402|132|122|38
|6|6|113|105
EOF
  fonts_readable "title font scaled too" &&
  expect "title font scaled too" "$children" \
    '.[] | select(.text == $title) | .font.height == -17'
}

# Each way out of the main window ends the program with no further window.
case_main_window_closed() {
  open_main || return
  start_watch --ignore "$main" || return
  case $1 in
    cancel)
      local cancel
      cancel=$(ui dump "$main" | jq -r 'select(.type == "child" and .text == "&Cancel") | .hwnd')
      ui click "$cancel" ;;
    esc) ui key "$main" ESC >/dev/null ;;
    alt-c) ui key "$main" C --alt >/dev/null ;;
  esac
  finish_watch
}

# ---- Running ----------------------------------------------------------------

at_exit() { stop_apps >/dev/null 2>&1; rm -rf "$work"; }

run case_question
run case_question_refused cancel
run case_question_refused esc
run case_second_copy
run case_main_window
run case_main_window_closed cancel
run case_main_window_closed esc
run case_main_window_closed alt-c
run case_main_window_144dpi

finish_script
