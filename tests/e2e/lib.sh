# What every end-to-end script shares: running wine programs without hanging
# on their output, starting the program and seeing it end, and running each
# case against a deadline. Sourced by the scripts once they have set `dir`
# (the prefix's folder with the programs) and `work` (their own temporary
# folder); they run under tests/wine-run, which provides the prefix.
#
# Each script defines end_case, which ends what a case left running and puts
# the prefix back as the next case needs it; called with "ended" when the
# case was ended from outside; and may define at_exit.

. "$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib" && pwd)/wineprefix.sh"

# A 32-bit program whose half of Wine runs under emulation takes 6 to 20 s
# to start, not a tenth of one, and runs its own code slowly: there
# KESTRELVIN_E2E_SLOW (tests/shipped, and the stand-in for the answer 32 in
# cmake/WineTests.cmake) makes every limit below that many times longer.
slow=${KESTRELVIN_E2E_SLOW:-1}
export KESTRELVIN_UIAUTO_PATIENCE=$slow  # uiauto's own limits
readonly T=$((60000 * slow))  # ms; every wait has this as its limit, never as a goal
# Seconds a case may run before it is ended and fails; a script may set its
# own before it sources this file.
: "${CASE_LIMIT:=120}"
CASE_LIMIT=$((CASE_LIMIT * slow))
readonly WINE_LIMIT=$((T / 1000 + 60))  # s; for any one wine program

# fonts_readable WHAT: true where uiauto can read the fonts of the program's
# controls. It reads them through a probe DLL that it hooks into the
# program, which the program can load only when both have its bitness (the
# shipped 32-bit program's own set under emulation is driven by the 64-bit
# uiauto, tests/shipped). Where they differ, it says that the font check
# WHAT is left out.
fonts_readable() {
  is_pe32 "$dir/uiauto.exe"; local tool=$?
  is_pe32 "$dir/$APP"; [ $? -eq $tool ] && return 0
  echo "  left out: $1 (uiauto and the program differ in bitness: it cannot read the program's fonts)"
  return 1
}

# wine_cmd PROGRAM [ARGS...]: runs a Windows program under Wine, ended after
# WINE_LIMIT seconds: one of Wine's own by its Windows path, or one of ours
# by its Linux path, each started by the loader the rule gives
# (scripts/lib/wineprefix.sh, loader_for). When its output goes into a pipe,
# it passes through a file first: a Wine server that this process happens
# to start would keep the pipe open until the server ends, and the reader
# would wait that long.
wine_cmd() {
  local out=$work/out.$BASHPID rc loader
  loader=$(loader_for "$1")
  if [ -p /dev/stdout ]; then
    timeout --foreground -k 5 "$WINE_LIMIT" "$loader" "$@" >"$out" </dev/null
    rc=$?
    cat "$out"; rm -f "$out"
    return $rc
  fi
  timeout --foreground -k 5 "$WINE_LIMIT" "$loader" "$@" </dev/null
}

ui() { wine_cmd "$dir/uiauto.exe" "$@"; }

# Wine's own programs by their paths: given by a bare name, a program is
# started through start.exe, one more Wine process each time. wine_cmd
# starts them 64-bit, as every test must: a 32-bit reg.exe would see the
# 32-bit registry view as HKLM\Software, and nothing of the 64-bit one.
readonly REG='C:\windows\system32\reg.exe' REGEDIT='C:\windows\regedit.exe'
readonly CMD='C:\windows\system32\cmd.exe' WINEBOOT='C:\windows\system32\wineboot.exe'

# hold_desktop: opens the prefix's desktop and keeps it open from now on
# (see uiauto's hold-desktop), so that it does not come and go between the
# snapshots of a case; it ends with the prefix's Wine server.
hold_desktop() {
  local out=$work/desktop.$BASHPID
  "$(loader_for "$dir/uiauto.exe")" "$dir/uiauto.exe" hold-desktop </dev/null >"$out" 2>&1 &
  await_output $! "$out" '"desktop"'
  rm -f "$out"
}

# start_app: starts the program in the background; `app` is its process id.
# It starts as $dir/$APP from $dir, unless a case sets app_exe (a Linux path)
# and app_cwd to start another copy from another folder.
# It is started by its own loader (tests/wine-run): `app` is then the
# program's own process, not a start.exe that waits for it.
started=()
app_exe= app_cwd=
start_app() {
  (cd "${app_cwd:-$dir}" && exec "${KESTRELVIN_APP_LOADER:-$WINE}" "${app_exe:-$dir/$APP}") \
    >>"$work/app.log" 2>&1 </dev/null &
  app=$!
  started+=("$app")
}

# nap SECONDS: a sleep that starts no process, for the polling loops: a
# read that times out on a pipe nothing writes to.
exec {nap_fd}<> <(:)
nap() { read -rt "$1" -u "$nap_fd" _ || :; }

# await_output PID FILE PATTERN: true once FILE, which the background
# process PID writes, holds a line matching PATTERN (grep's); false when
# PID ends without writing one, or after T ms.
await_output() {
  local i
  for ((i = 0; i < T / 100; i++)); do
    grep -q -- "$3" "$2" 2>/dev/null && return 0
    kill -0 "$1" 2>/dev/null || { grep -q -- "$3" "$2" 2>/dev/null; return; }
    nap 0.1
  done
  return 1
}

# wait_unix_exit PID: true once that background process has ended.
wait_unix_exit() {
  local i
  for ((i = 0; i < T / 100; i++)); do kill -0 "$1" 2>/dev/null || return 0; nap 0.1; done
  return 1
}

# end_pids PID...: ends those background processes of ours, by their ids.
end_pids() {
  local pid
  for pid in "$@"; do
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
}

# own_prefix NAME [KEY LINE]...: the rest of the case runs in a prefix of its
# own beside the test's, a copy of the template tests/wine-run made, with
# these registry values (as set_user_value takes them) written before its
# Wine server first starts, and with the programs copied in. It goes with
# the case's end; tests/wine-run ends its server should the case not.
own_prefix() {
  local prefix=${WINEPREFIX%/*}/$1; shift
  [ -n "${KESTRELVIN_WINE_TEMPLATE:-}" ] || { fail "no prefix template to copy"; return 1; }
  clone_prefix "$KESTRELVIN_WINE_TEMPLATE" "$prefix" || { fail "could not copy the prefix"; return 1; }
  while [ $# -ge 2 ]; do
    set_user_value "$prefix" "$1" "$2" || { fail "could not write $2"; return 1; }
    shift 2
  done
  cp -a "$dir" "$prefix/drive_c/" || { fail "could not copy the programs"; return 1; }
  export WINEPREFIX=$prefix HOME=$prefix.home
  dir=$WINEPREFIX/drive_c/${dir##*/}
  start_wineserver "$WINEPREFIX" || { fail "no Wine server in the new prefix"; return 1; }
  hold_desktop
}

# ---- Running ----------------------------------------------------------------

passed=0 failed=0 left_out=0 case_pid=
readonly test_prefix=$WINEPREFIX
# KESTRELVIN_E2E_CASES="case_a case_b:2": the script runs only those cases:
# a name alone, every time the script runs it (with whatever arguments);
# NAME:N, its Nth run only.
declare -A chosen_ran=() runs_of=()

# run CASE [ARGS...]: runs one case and counts it. The case runs in a
# process group of its own; should it outlive CASE_LIMIT it fails, by name,
# the group is ended whole, and the prefix's Wine server restarts, which
# ends whatever it had started under Wine.
run() {
  if [ -n "${KESTRELVIN_E2E_CASES:-}" ]; then
    local nth=$(( ${runs_of[$1]:-0} + 1 ))
    runs_of[$1]=$nth
    if [[ " $KESTRELVIN_E2E_CASES " == *" $1 "* ]]; then chosen_ran[$1]=1
    elif [[ " $KESTRELVIN_E2E_CASES " == *" $1:$nth "* ]]; then chosen_ran[$1:$nth]=1
    else left_out=$((left_out + 1)); return 0; fi
  fi
  echo "--- $*"
  local start=$SECONDS rc
  rm -f "$work/case.state"
  set -m
  (
    set +m
    case_failed=0
    "$@"
    end_case
    if [ "$WINEPREFIX" != "$test_prefix" ]; then
      stop_wineserver "$WINEPREFIX" || case_failed=1
    fi
    exit $case_failed
  ) &
  case_pid=$!
  set +m
  # Whichever ends first: the case, or a sleep as long as its limit (with
  # no pipe of the test's held open).
  local limit_pid ended=
  sleep "$CASE_LIMIT" </dev/null >/dev/null 2>&1 &
  limit_pid=$!
  wait -n -p ended "$case_pid" "$limit_pid"
  rc=$?
  if [ "$ended" != "$case_pid" ]; then
    echo "  FAIL: $* still ran after $CASE_LIMIT s, and was ended"
    kill -KILL -- "-$case_pid" 2>/dev/null
    wait "$case_pid" 2>/dev/null
    restart_wineserver "$WINEPREFIX"
    # and a prefix of the case's own, should it have made one
    local other
    for other in "${test_prefix%/*}"/*/; do
      other=${other%/}
      [ "$other" != "$test_prefix" ] && [ -f "$other/system.reg" ] && HOME=$other.home stop_wineserver "$other"
    done
    end_case ended >/dev/null 2>&1
    rc=1
  else
    kill "$limit_pid" 2>/dev/null
  fi
  wait "$limit_pid" 2>/dev/null
  case_pid=
  local took="($((SECONDS - start)) s)"
  if [ $rc -eq 0 ]; then passed=$((passed + 1)); echo "ok: $* $took"
  else failed=$((failed + 1)); echo "FAILED: $* $took"; fi
}

finish_script() {
  local name
  # A chosen name that no case here has would leave a test that checks
  # nothing.
  for name in ${KESTRELVIN_E2E_CASES:-}; do
    [ -n "${chosen_ran[$name]:-}" ] && continue
    echo "FAILED: KESTRELVIN_E2E_CASES names $name, which this script does not run"
    failed=$((failed + 1))
  done
  echo "$passed passed, $failed failed$([ $left_out -eq 0 ] || echo ", $left_out left out (KESTRELVIN_E2E_CASES)")"
  [ $failed -eq 0 ]
}

# A script stopped from outside (tests/wine-run's deadline) ends the case
# that runs, which is not in the script's process group, and cleans up.
end_script() {
  [ -n "$case_pid" ] && kill -KILL -- "-$case_pid" 2>/dev/null
  if declare -F at_exit >/dev/null; then at_exit; fi
}
trap end_script EXIT
trap 'exit 143' TERM INT HUP
hold_desktop
