# Wine prefixes cut off from this machine. Source this file.
#
# A fresh Wine prefix links the profile's Desktop, Documents and the like to
# $HOME and maps drive Z: to /. A removal that goes wrong inside such a
# prefix would delete this machine's files. Every prefix made here has HOME
# in a temporary folder, real folders in place of the profile's links, and
# no drive but C:.

: "${WINEDEBUG:=-all}"
export WINEDEBUG
# No Mono or Gecko installer; and no winemenubuilder, which every start of a
# prefix's Wine server runs to write menu entries and file types for $HOME.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml,winemenubuilder.exe=}"

# ---- Which build runs under Wine --------------------------------------------
#
# The shipped program is 32-bit, and users run it in a 64-bit Windows: under
# Wine, a 64-bit prefix whose 32-bit half Wine's 32-bit loader runs. Three
# answers (wine_mode), decided once per run:
#
#   32        Wine's 32-bit loader runs here: the shipped program runs every
#             Wine test.
#   emulated  the kernel runs no 32-bit code, but the loader starts under
#             qemu-user-static's user-mode emulation (no binfmt registration
#             needed): the 64-bit build of the same sources runs every Wine
#             test, and beside it the shipped program runs its own set with
#             its 32-bit half emulated (tests/shipped, emulated_loader).
#   64        neither: the 64-bit build alone.
#
# KESTRELVIN_FORCE_64BIT=1 chooses 64 anyway, KESTRELVIN_WINE_MODE any
# answer; KESTRELVIN_WINE_MODE=32 with KESTRELVIN_WINE_LOADER=emulated is the
# stand-in for 32 where the kernel runs no 32-bit code: the answer 32, its
# 32-bit loader emulated (tests/wine-run). decide_wine_mode hands the
# answer on in KESTRELVIN_WINE_MODE (and the bitness of the build that runs
# every Wine test in KESTRELVIN_WINE_BITS), so that the build, tests/wine-run
# and the tests agree; a run whose emulated prefix will not boot falls back
# to 64 (use_wine_mode).

# The emulator of 32-bit x86 user code; a name that is not found (as
# KESTRELVIN_QEMU_I386=none) is a machine without it.
: "${KESTRELVIN_QEMU_I386:=qemu-i386-static}"
# Where the emulated loader's address space is reserved. Without -R Wine's
# start hangs; at 0x80000000 the shared user data cannot be mapped;
# 0x80400000 to 0x81000000 work.
KESTRELVIN_QEMU_RESERVE=0x81000000

# decide_wine_mode: makes the answer this run's, for every program started
# from here on, with the reason in KESTRELVIN_WINE_WHY.
decide_wine_mode() {
  local mode why qemu
  if [ "${KESTRELVIN_FORCE_64BIT:-0}" = 1 ]; then
    mode=64 why="KESTRELVIN_FORCE_64BIT=1"
  elif [ -n "${KESTRELVIN_WINE_MODE:-}" ]; then
    mode=$KESTRELVIN_WINE_MODE why=${KESTRELVIN_WINE_WHY:-"KESTRELVIN_WINE_MODE=$mode"}
  elif /usr/lib/wine/wine --version >/dev/null 2>&1; then
    mode=32 why="Wine's 32-bit loader runs here"
  elif ! qemu=$(command -v "$KESTRELVIN_QEMU_I386"); then
    mode=64 why="the kernel runs no 32-bit code, and no emulator for it is found ($KESTRELVIN_QEMU_I386, package qemu-user-static)"
  elif ! timeout 60 "$qemu" -R "$KESTRELVIN_QEMU_RESERVE" /usr/lib/wine/wine --version >/dev/null 2>&1; then
    mode=64 why="the kernel runs no 32-bit code, and Wine's 32-bit loader does not start under $qemu"
  else
    mode=emulated why="the kernel runs no 32-bit code; Wine's 32-bit loader starts under $qemu"
  fi
  use_wine_mode "$mode" "$why"
}

# use_wine_mode MODE WHY: this run's answer from now on.
use_wine_mode() {
  KESTRELVIN_WINE_MODE=$1 KESTRELVIN_WINE_WHY=$2 KESTRELVIN_WINE_BITS=64
  [ "$1" = 32 ] && KESTRELVIN_WINE_BITS=32
  export KESTRELVIN_WINE_MODE KESTRELVIN_WINE_WHY KESTRELVIN_WINE_BITS
}

# wine_mode: 32, emulated or 64, as above.
wine_mode() { (decide_wine_mode; echo "$KESTRELVIN_WINE_MODE"); }

# wine_bits: 32 or 64, the bitness of the build that runs every Wine test.
wine_bits() { if [ "$(wine_mode)" = 32 ]; then echo 32; else echo 64; fi; }

# wine_preset: the build that runs every Wine test.
wine_preset() { if [ "$(wine_bits)" = 32 ]; then echo windows; else echo windows64; fi; }

# ---- Which loader starts what -------------------------------------------------
#
# A program started by Wine's 32-bit loader runs 32-bit, and one started by
# the 64-bit loader runs 64-bit where it can: Wine's own programs (reg,
# regedit, cmd, wineboot) exist in both, and take the bitness of the loader
# that starts them. A 32-bit reg.exe sees the 32-bit registry view as
# HKLM\Software (ProgramFilesDir "C:\Program Files (x86)"), and nothing of
# the 64-bit view but its shared keys; a 32-bit regedit cannot delete a key
# of the 64-bit view. So, in every answer:
#
#   - Wine's own programs are started by the 64-bit loader (wine64_bin, or
#     the emulated loaders' wine64): they see the machine as a 64-bit
#     Windows program does, and their exports hold both views;
#   - a program of ours (the program under test, the Win32 layer's tests,
#     uiauto, playsetup) is started by the loader of its own bitness
#     (loader_for): started by the other one, Wine runs it through a
#     start.exe of its own, and the process a test holds is not the
#     program's. uiauto must have its target's bitness to read its fonts
#     (its probe DLL cannot enter a program of the other bitness).
#
# WINE names the 64-bit loader and KESTRELVIN_WINE32 the 32-bit one
# (tests/wine-run sets both; Debian's, unless set).

# wine64_bin: Wine's 64-bit loader, which makes and boots 64-bit prefixes
# (their 32-bit half too, where Wine's 32-bit loader is installed) and
# starts Wine's own programs.
wine64_bin() {
  if command -v wine64 >/dev/null 2>&1; then echo wine64
  elif [ -x /usr/lib/wine/wine64 ]; then echo /usr/lib/wine/wine64
  else echo wine; fi
}

# wine32_bin: Wine's 32-bit loader, which starts the 32-bit programs of ours.
wine32_bin() { echo "${KESTRELVIN_WINE32:-/usr/lib/wine/wine}"; }

# wine_bin: the loader of the build that runs every Wine test, the one that
# starts its programs; never Wine's own (wine64_bin).
wine_bin() { if [ "$(wine_bits)" = 32 ]; then wine32_bin; else wine64_bin; fi; }

# is_pe32 FILE: FILE is a 32-bit Windows program (machine i386).
is_pe32() {
  [ "$(od -An -tx1 -j "$(( $(od -An -tu4 -j 60 -N 4 "$1" 2>/dev/null || echo 0) + 4 ))" -N 2 "$1" 2>/dev/null |
       tr -d ' ')" = "4c01" ]
}

# loader_for PROGRAM: the loader that starts PROGRAM, by the rule above: a
# Linux path to a 32-bit .exe of ours, the 32-bit loader; anything else (a
# 64-bit .exe, or one of Wine's own by its Windows path), the 64-bit one.
loader_for() {
  if [[ $1 == *.[eE][xX][eE] && -f $1 ]] && is_pe32 "$1"; then wine32_bin
  else echo "${WINE:-$(wine64_bin)}"; fi
}

wineserver_bin() { if command -v wineserver >/dev/null 2>&1; then echo wineserver; else echo /usr/lib/wine/wineserver; fi; }

# isolate_prefix PREFIX: cuts an existing prefix off from the machine.
isolate_prefix() {
  local prefix=$1 link
  [ -d "$prefix/drive_c" ] || { echo "isolate_prefix: no prefix at $prefix" >&2; return 1; }
  # Profile folders that point outside become real, empty folders.
  while IFS= read -r -d '' link; do
    rm -f "$link" && mkdir -p "$link"
  done < <(find "$prefix/drive_c" -type l -print0)
  # No drive but C:, and no device that maps a Unix path.
  find "$prefix/dosdevices" -mindepth 1 -maxdepth 1 ! -name 'c:' -exec rm -rf {} +
  [ "$(readlink "$prefix/dosdevices/c:")" = "../drive_c" ] || return 1
  assert_isolated "$prefix"
}

# assert_isolated PREFIX: fails unless the prefix reaches nothing outside.
assert_isolated() {
  local prefix=$1
  [ -d "$prefix/drive_c" ] || { echo "not a prefix: $prefix" >&2; return 1; }
  if [ -n "$(find "$prefix/dosdevices" -mindepth 1 -maxdepth 1 ! -name 'c:' | head -n 1)" ]; then
    echo "prefix $prefix still has a drive other than C:" >&2; return 1
  fi
  if [ -n "$(find "$prefix/drive_c" -type l | head -n 1)" ]; then
    echo "prefix $prefix still has a link out of its drive:" >&2
    find "$prefix/drive_c" -type l | head -n 3 >&2; return 1
  fi
}

# make_prefix PREFIX [WINE64]: a new 64-bit prefix, booted by WINE64 (Wine's
# 64-bit loader unless given) with HOME in a temporary folder beside it,
# then isolated. Wine's own DPI stays at 96.
make_prefix() {
  local prefix=$1 wine64=${2:-$(wine64_bin)}
  mkdir -p "$prefix.home"
  HOME="$prefix.home" WINEPREFIX="$prefix" WINEARCH=win64 "$wine64" wineboot -i >/dev/null 2>&1
  HOME="$prefix.home" WINEPREFIX="$prefix" "$(wineserver_bin)" -w
  isolate_prefix "$prefix"
}

# make_template TEMPLATE: the prefix the tests copy, made once by whichever
# caller comes first while the others wait; windows stay unmanaged in it.
make_template() {
  local template=$1
  (
    flock 9
    [ -d "$template/drive_c" ] || make_prefix "$template" || { rm -rf "$template" "$template.home"; exit 1; }
    grep -qxF '"Managed"="N"' "$template/user.reg" || unmanaged_windows "$template"
  ) 9>"$template.lock"
}

# ---- The 32-bit half under emulation -----------------------------------------
#
# Wine's 64-bit loader starts a 32-bit program through the file `wine` in
# the folder of its own file, links resolved; PATH and WINELOADER play no
# part. So the emulated loaders are a folder of their own: a copy of the
# 64-bit loader, a copy of the 32-bit one under another name, the server,
# and a `wine` that runs that copy under qemu; beside it, as beside
# /usr/lib/wine, the folders where Wine finds its libraries and its data.
# Copies, not links: a loader finds all that from where its file is. A
# prefix must be booted through this folder's wine64, or its 32-bit system
# folder (syswow64) stays empty and every 32-bit start fills it again.

# emulated_loader TEMPLATE: the folder of the emulated loaders that goes with
# the emulated template TEMPLATE; its `wine64` starts Wine's programs and
# hands 32-bit ones to its `wine`, which also starts a 32-bit program
# directly, as one process (the program's /proc/PID/exe is the emulator).
emulated_loader() { echo "$1.wine/lib/wine"; }

# make_emulated_loader TEMPLATE: lays out that folder.
make_emulated_loader() {
  local root=$1.wine qemu
  qemu=$(command -v "$KESTRELVIN_QEMU_I386") || { echo "no $KESTRELVIN_QEMU_I386" >&2; return 1; }
  rm -rf "$root" && mkdir -p "$root/lib/wine" || return 1
  cp /usr/lib/wine/wine64 "$root/lib/wine/wine64" &&
    cp /usr/lib/wine/wine "$root/lib/wine/wine-i386" &&
    ln -s /usr/lib/wine/wineserver "$root/lib/wine/wineserver" &&
    ln -s /usr/lib/i386-linux-gnu "$root/lib/i386-linux-gnu" &&
    ln -s /usr/lib/x86_64-linux-gnu "$root/lib/x86_64-linux-gnu" &&
    ln -s /usr/share "$root/share" || return 1
  # Started directly rather than by wine64, the 32-bit loader would re-exec
  # itself through its preloader, a 32-bit program the kernel cannot run.
  cat >"$root/lib/wine/wine" <<EOF || return 1
#!/bin/sh
WINELOADERNOEXEC=1 exec '$qemu' -R $KESTRELVIN_QEMU_RESERVE -0 "\$0" "\${0%/*}/wine-i386" "\$@"
EOF
  chmod +x "$root/lib/wine/wine"
}

# make_emulated_template TEMPLATE: like make_template, booted through the
# emulated loaders (made beside it); fails unless its 32-bit system folder
# was filled, the sign that 32-bit programs ran as it booted.
make_emulated_template() {
  local template=$1
  (
    flock 9
    if [ ! -d "$template/drive_c" ]; then
      if ! make_emulated_loader "$template" ||
         ! make_prefix "$template" "$(emulated_loader "$template")/wine64" ||
         [ ! -f "$template/drive_c/windows/syswow64/kernel32.dll" ]; then
        rm -rf "$template" "$template.home" "$template.wine"; exit 1
      fi
    fi
    grep -qxF '"Managed"="N"' "$template/user.reg" || unmanaged_windows "$template"
  ) 9>"$template.lock"
}

# clone_prefix TEMPLATE PREFIX: a copy of an isolated template.
clone_prefix() {
  local template=$1 prefix=$2
  assert_isolated "$template" || return 1
  mkdir -p "$prefix.home"
  cp -a --reflink=auto "$template" "$prefix"
  assert_isolated "$prefix"
}

# ---- The prefix's Wine server ------------------------------------------------
#
# A server started by a wine process inherits that process's open files, its
# output among them, and keeps them as long as it runs: a `$(wine ...)` whose
# wine started the server waits for the server to end. So a server is only
# ever started here, on its own, with nothing attached, before any wine
# process whose output is read; and a server is restarted only once the old
# one is gone, or `wineserver -p` sees it still there and does nothing.

# Seconds a server started here stays once no program runs in its prefix.
: "${KESTRELVIN_WINESERVER_IDLE:=120}"

# wineserver_dir PREFIX: the folder with the server's socket and lock.
# Debian's Wine names its base folder in the prefix's file "wineserver".
wineserver_dir() {
  local prefix=$1 base dev ino
  read -r dev ino < <(stat -L -c '%d %i' "$prefix" 2>/dev/null) || return 1
  if [ -r "$prefix/wineserver" ]; then base=${TMPDIR:-/tmp}/$(cat "$prefix/wineserver")
  else base=/tmp/.wine-$(id -u); fi
  printf '%s/server-%x-%x\n' "$base" "$dev" "$ino"
}

# wineserver_pid PREFIX: the process id of the server running for PREFIX,
# the one holding the lock in its folder; fails when none runs.
wineserver_pid() {
  local dir dev ino want
  dir=$(wineserver_dir "$1") || return 1
  read -r dev ino < <(stat -c '%d %i' "$dir/lock" 2>/dev/null) || return 1
  want=$(printf '%02x:%02x:%d' $(( (dev >> 8) & 0xfff )) $(( (dev & 0xff) | ((dev >> 12) & 0xfff00) )) "$ino")
  awk -v want="$want" '$2 != "->" && $6 == want { print $5; found = 1; exit } END { exit !found }' /proc/locks
}

# stop_wineserver PREFIX: ends the server of PREFIX and every program
# running there, and returns once they are gone. `wineserver -k` asks the
# server to end and, after a few seconds, kills it, but returns without
# waiting for that. The server is gone once it no longer holds its lock (a
# killed one may linger as a zombie, which holds nothing). A server killed
# before it ended its programs leaves them running, cut off from it.
stop_wineserver() {
  local prefix=$1 pid i
  if pid=$(wineserver_pid "$prefix"); then
    WINEPREFIX=$prefix "$(wineserver_bin)" -k </dev/null >/dev/null 2>&1 || true
    WINEPREFIX=$prefix timeout 20 "$(wineserver_bin)" -w </dev/null >/dev/null 2>&1 || true
    for i in $(seq 100); do
      [ "$(wineserver_pid "$prefix")" = "$pid" ] || break
      # Still there (stopped, say): this server, by its id.
      [ "$i" -eq 1 ] && kill -KILL "$pid" 2>/dev/null
      sleep 0.1
    done
    if [ "$(wineserver_pid "$prefix")" = "$pid" ]; then
      echo "the Wine server $pid of $prefix does not end" >&2; return 1
    fi
  fi
  end_wine_programs "$prefix"
}

# end_wine_programs PREFIX: ends, by their ids, the Wine programs still
# running for PREFIX, and waits until they are gone.
end_wine_programs() {
  local pids i
  for i in $(seq 50); do
    pids=$(wine_pids "$1")
    [ -z "$pids" ] && return 0
    # shellcheck disable=SC2086
    kill -KILL $pids 2>/dev/null
    sleep 0.1
  done
  echo "Wine programs of $1 do not end: $pids" >&2; return 1
}

# start_wineserver PREFIX: starts the server of PREFIX with nothing attached;
# it ends by itself KESTRELVIN_WINESERVER_IDLE seconds after the last
# program. Fails unless it is this call's server that then runs.
start_wineserver() {
  local prefix=$1 rc=0
  WINEPREFIX=$prefix "$(wineserver_bin)" -p"$KESTRELVIN_WINESERVER_IDLE" </dev/null >/dev/null 2>&1 || rc=$?
  # 2: another server already runs there.
  [ $rc -eq 0 ] || { echo "could not start the Wine server of $prefix ($rc)" >&2; return 1; }
  wineserver_pid "$prefix" >/dev/null || { echo "the Wine server of $prefix is not running" >&2; return 1; }
}

# restart_wineserver PREFIX: a fresh server, once the old one has gone. The
# first wine process after it should still not write into a pipe that is
# read, in case this server ends early.
restart_wineserver() { stop_wineserver "$1" && start_wineserver "$1"; }

# set_user_value PREFIX KEY LINE: writes a value into the user's part of the
# registry of a prefix whose server is not running, as Wine stores it: KEY
# as in user.reg ('Control Panel\\Desktop'), LINE a value line
# ('"LogPixels"=dword:00000090'). A value of the same name goes.
set_user_value() {
  local prefix=$1 key=$2 line=$3
  if wineserver_pid "$prefix" >/dev/null; then
    echo "set_user_value: the Wine server of $prefix is running" >&2; return 1
  fi
  # Through the environment: awk -v would take the backslashes as escapes.
  HEAD="[$key] " NAME="${line%%=*}=" LINE=$line NOW=$(date +%s) awk '
    BEGIN { head = ENVIRON["HEAD"]; name = ENVIRON["NAME"]; line = ENVIRON["LINE"] }
    index($0, head) == 1 { print; in_key = 1; pending = 1; next }
    in_key && pending && /^#/ { print; next }
    in_key && pending { print line; pending = 0; done = 1 }
    in_key && (/^\[/ || /^$/) { in_key = 0 }
    in_key && index($0, name) == 1 { next }
    { print }
    END { if (pending) print line; else if (!done) printf "\n%s%s\n%s\n", head, ENVIRON["NOW"], line }
  ' "$prefix/user.reg" >"$prefix/user.reg.new" && mv "$prefix/user.reg.new" "$prefix/user.reg"
}

# Without a window manager, Wine waits up to 2 s for each window it hides
# unless it manages no windows itself.
unmanaged_windows() { set_user_value "$1" 'Software\\Wine\\X11 Driver' '"Managed"="N"'; }

# wine_pids PREFIX: the Wine programs and servers running for PREFIX, found
# by the WINEPREFIX they were started with, emulated ones too.
wine_pids() {
  local pid entry env
  while IFS= read -r pid; do
    pid=${pid#/proc/}; pid=${pid%%/*}
    mapfile -d '' -t env 2>/dev/null <"/proc/$pid/environ" || continue
    # An if, not `&&`: the last comparison must not become the function's
    # status, or a caller under `set -e` would stop at another prefix's program.
    for entry in "${env[@]}"; do
      if [ "$entry" = "WINEPREFIX=$1" ]; then echo "$pid"; break; fi
    done
  # A 32-bit Wine program under emulation is the emulator's process.
  done < <(stat -c '%n %N' /proc/[0-9]*/exe 2>/dev/null | grep "/\(wine\|qemu-i386\)[^/]*'\$" | cut -d' ' -f1)
}
