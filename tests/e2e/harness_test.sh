#!/usr/bin/env bash
# Tests of what the Wine tests stand on: Wine's own programs running 64-bit,
# a Wine server restarted while the old one is slow to go, a case that
# hangs, and a test that leaves programs running or outlives its deadline.
# Each of the last three once made a whole test run hang until CTest killed
# it, leaving the prefix's server behind.
#
#   tests/wine-run tests/e2e/harness_test.sh UIAUTO.EXE
#
# tests/wine-run provides the isolated prefix (WINE, WINEPREFIX, WINESERVER).
set -u

# linger UIAUTO.EXE PIDS-FILE [hang]: run through a tests/wine-run of its
# own by case_nothing_outlives: leaves a wine program running, writes its
# process id, the server's and tests/wine-run's folder to PIDS-FILE, then
# ends, or with "hang" waits for ever.
if [ "${1:-}" = linger ]; then
  . "$(dirname "$0")/../../scripts/lib/wineprefix.sh"
  "$(loader_for "$2")" "$2" wait-window --exe no-such-program.exe --timeout 600000 >/dev/null 2>&1 </dev/null &
  program=$!
  sleep 1
  echo "$program $(wineserver_pid "$WINEPREFIX") ${WINEPREFIX%/*}" >"$3"
  [ "${4:-}" = hang ] && sleep 100000
  exit 0
fi

if [ $# -ne 1 ] || [ -z "${WINE:-}" ] || [ -z "${WINEPREFIX:-}" ]; then
  echo "usage: tests/wine-run $0 UIAUTO.EXE" >&2; exit 2
fi

here=$(cd "$(dirname "$0")" && pwd)
dir=$WINEPREFIX/drive_c/e2e
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrelvin-harness.XXXXXX")
mkdir -p "$dir"
cp "$1" "$(dirname "$1")/uiauto_probe.dll" "$dir/" || exit 2
. "$here/lib.sh"

case_failed=0
fail() { echo "  FAIL: $*"; case_failed=1; }
end_case() { :; }
at_exit() { rm -rf "$work"; }

# alive PID: that process runs (a zombie has ended).
alive() { local state; state=$(ps -o stat= -p "$1" 2>/dev/null) && [[ $state != Z* ]]; }

# gone PID...: true once none of those processes runs, within 30 s.
gone() {
  local i pid
  for ((i = 0; i < 300; i++)); do
    for pid in "$@"; do alive "$pid" && { nap 0.1; continue 2; }; done
    return 0
  done
  return 1
}

# A restart when the old server does not end when asked (stuck: here it is
# stopped), or was killed outright (dead: the programs it ran go on,
# cut off). A restart that went on regardless left the old server running,
# `wineserver -p` then did nothing, and the next wine program started a
# server holding its reader's pipe.
case_restart() {
  local how=$1 old new program
  old=$(wineserver_pid "$WINEPREFIX") || { fail "no server runs to begin with"; return; }
  # A program running under it, as the program under test would be.
  "$(loader_for "$dir/uiauto.exe")" "$dir/uiauto.exe" wait-window --exe no-such-program.exe --timeout 600000 >/dev/null 2>&1 </dev/null &
  program=$!
  ui list --exe no-such-program.exe >/dev/null
  kill -STOP "$old"
  [ "$how" = dead ] && kill -KILL "$old"
  restart_wineserver "$WINEPREFIX" || fail "the restart reports a failure"
  alive "$old" && { kill -KILL "$old"; fail "the old server still runs"; }
  new=$(wineserver_pid "$WINEPREFIX") || { fail "no server runs after the restart"; return; }
  [ "$new" != "$old" ] || fail "the server is still the old one"
  local left; left=$(wine_pids "$WINEPREFIX" | grep -vx "$new" | tr '\n' ' ')
  [ -z "$left" ] || fail "programs of the old server still run: $left"
  gone "$program" || fail "the program started under the old server still runs"
  local listed
  listed=$(ui list --exe no-such-program.exe | wc -l) || fail "uiauto does not run after the restart"
  [ "$listed" -eq 0 ] || fail "uiauto lists $listed windows of a program that does not run"
}

# A case that hangs in a $(...) on a wine program fails at its deadline, by
# its name, with nothing of it left running, and the next case runs.
hung() {
  x=$(echo "$BASHPID" >"$work/hung.pid"
      exec "$(loader_for "$dir/uiauto.exe")" "$dir/uiauto.exe" wait-window --exe no-such-program.exe --timeout 600000)
}
fine() { ui list --exe no-such-program.exe >/dev/null; }
case_hung_case_fails_alone() {
  local out=$work/run.out old
  old=$(wineserver_pid "$WINEPREFIX")
  (CASE_LIMIT=$((10 * slow)); passed=0 failed=0
   run hung; run fine
   echo "counts: $passed $failed") >"$out" 2>&1
  grep -qx 'counts: 1 1' "$out" || fail "not one case failed and one passed"
  grep -qx "  FAIL: hung still ran after $((10 * slow)) s, and was ended" "$out" || fail "the hung case is not named"
  grep -qx 'ok: fine .*' "$out" || fail "the case after it did not pass"
  [ "$(wineserver_pid "$WINEPREFIX")" != "$old" ] || fail "the server was not restarted"
  gone "$(cat "$work/hung.pid")" || fail "the hung program still runs"
  [ $case_failed -eq 0 ] || sed 's/^/    | /' "$out"
}

# When a test ends, by itself or at its deadline, so does everything it
# started under Wine, its prefix's server too, and its prefix goes.
case_nothing_outlives() {
  local how rc program server folder
  for how in ends hang; do
    rm -f "$work/pids"
    KESTRELVIN_TEST_TIMEOUT=40 KESTRELVIN_USE_DISPLAY=1 \
      timeout -k 5 90 "$here/../wine-run" "$here/harness_test.sh" linger "$dir/uiauto.exe" \
      "$work/pids" $([ $how = hang ] && echo hang) >"$work/inner.out" 2>&1
    rc=$?
    read -r program server folder <"$work/pids" 2>/dev/null ||
      { fail "$how: the test did not start"; sed 's/^/    | /' "$work/inner.out"; continue; }
    case $how in
      ends) [ $rc -eq 0 ] || fail "$how: tests/wine-run gave $rc" ;;
      hang)
        [ $rc -eq 124 ] || fail "$how: tests/wine-run gave $rc, not 124"
        grep -q 'at its deadline, 20 s' "$work/inner.out" || fail "$how: the deadline is not reported" ;;
    esac
    gone "$program" || fail "$how: its wine program still runs"
    gone "$server" || fail "$how: its Wine server still runs"
    local left; left=$(wine_pids "$folder/prefix" | tr '\n' ' ')
    [ -z "$left" ] || fail "$how: Wine programs of its prefix still run: $left"
    [ -e "$folder" ] && fail "$how: its prefix is still there"
  done
}

# Wine's own programs run 64-bit as the tests start them (wine_cmd): a
# 32-bit reg.exe reads the 32-bit registry view as HKLM\Software, and every
# snapshot would hold that view twice and miss the 64-bit one, whatever the
# program under test did there. The two views differ in this value.
case_wine_programs_64bit() {
  local out
  out=$(wine_cmd "$REG" query 'HKLM\Software\Microsoft\Windows\CurrentVersion' /v ProgramFilesDir 2>&1 | tr -d '\r')
  grep -qE '^ +ProgramFilesDir +REG_SZ +C:\\Program Files$' <<<"$out" ||
    fail "reg.exe, as the tests start it, runs 32-bit: ProgramFilesDir is not C:\Program Files: $out"
}

run case_wine_programs_64bit
run case_restart stuck
run case_restart dead
run case_hung_case_fails_alone
run case_nothing_outlives
finish_script
