#!/usr/bin/env bash
# End-to-end uninstalls on systems whose ANSI code page has no ©: Japanese
# (932) and Simplified Chinese (936). Wine takes its code page from the Unix
# locale of each of its processes, so each case compiles its locale into the
# test's own folder and runs every Wine program it starts under it; the
# setup reports the code page the system runs in, and a case whose locale
# did not take fails.
# The product's key holds ©, which neither code page can write: it must
# still go, by its own name, and so must the key a setup built for code
# page 1252 makes there, and a recorded folder named outside the code page.
#
#   tests/wine-run tests/e2e/uninstall/codepage_test.sh KESTRELVIN.EXE UIAUTO.EXE PLAYSETUP.EXE
. "$(dirname "$0")/common.sh"

command -v localedef >/dev/null || { echo "localedef is needed" >&2; exit 2; }
readonly locales=$work/locales

# use_locale NAME: every Wine program the case starts from now on runs with
# the letters (LC_CTYPE) of the Unix locale NAME.UTF-8, compiled into the
# test's folder: Wine takes the system's code page from them, and the
# language of its own buttons from the messages' locale, which is made
# English (en_US.UTF-8, compiled beside it) for the checks. Only Wine's programs: the loaders are wrapped, so that the tools
# of the test itself keep reading and writing UTF-8 as they did.
use_locale() {
  local name=$1 wrap=$work/loaders-$1 var real
  local compiled
  for compiled in "$name" en_US; do
    [ -d "$locales/$compiled.UTF-8" ] && continue
    mkdir -p "$locales"
    localedef -i "$compiled" -f UTF-8 "$locales/$compiled.UTF-8" >"$work/localedef.out" 2>&1 ||
      { fail "localedef $compiled: $(head -c 500 "$work/localedef.out")"; return 1; }
  done
  mkdir -p "$wrap"
  for var in WINE KESTRELVIN_WINE32 KESTRELVIN_APP_LOADER; do
    real=${!var:-}
    [ -n "$real" ] || continue
    printf '#!/bin/sh\nunset LC_ALL\nLOCPATH=%q LC_CTYPE=%q LC_MESSAGES=en_US.UTF-8 exec %q "$@"\n' \
      "$locales" "$name.UTF-8" "$real" >"$wrap/$var"
    chmod +x "$wrap/$var"
    export "$var=$wrap/$var"
  done
}

# setup_in_locale ACP [PLAYSETUP-OPTIONS...]: plays the setup, as
# setup_product does, into a Program Files folder named by --install-name
# (QuintelMarrow unless given); sets install, group, programs and key (the
# product's key as the system named it), and fails unless the system runs
# in code page ACP. playsetup writes each letter that is not ASCII as ^XXXX,
# for its console takes the system's code page.
setup_in_locale() {
  local acp=$1 out name=QuintelMarrow i; shift
  for ((i = 1; i < $#; i++)); do [ "${!i}" = --install-name ] && { i=$((i + 1)); name=${!i}; }; done
  out=$(wine_cmd "$dir/playsetup.exe" "$@" | tr -d '\r') || { fail "playsetup $*: $out"; return 1; }
  out=$("$python" -c 'import re, sys
sys.stdout.write(re.sub(r"\^([0-9A-F]{4})", lambda m: chr(int(m.group(1), 16)), sys.stdin.read()))' <<<"$out")
  local seen
  seen=$(sed -n 's/^acp=//p' <<<"$out")
  [ "$seen" = "$acp" ] || { fail "the system runs in code page ${seen:-(none)}, not $acp: the locale did not take"; return 1; }
  install=$(sed -n 's/^install=//p' <<<"$out")
  group=$(sed -n 's/^group=//p' <<<"$out")
  key=$(sed -n 's/^key=//p' <<<"$out")
  programs=${group%\\*}
  [[ $install == "C:\\Program Files (x86)\\$name" && $group == 'C:\users\'*'\Programs\QuintelMarrow' ]] ||
    { fail "playsetup made unexpected folders: $out"; return 1; }
  printf 'install=%q group=%q programs=%q key=%q\n' "$install" "$group" "$programs" "$key" \
    >>"$work/case.state"
}

# case_code_page LOCALE ACP KEY-NAME [PLAYSETUP-OPTIONS...]: under LOCALE,
# the setup makes the product's key, which the system names KEY-NAME; a
# whole uninstall removes the folder, the group, the settings and that key,
# ends plainly, and changes nothing else.
case_code_page() {
  local locale=$1 acp=$2 name=$3; shift 3
  use_locale "$locale" || return
  setup_in_locale "$acp" "$@" || return
  [ "$key" = "$name" ] || { fail "the setup made the key \"$key\", not \"$name\""; return; }
  uninstall_removes "$install\\" "$DONE" information --no-start-check \
    --holds "$UNINSTALL32\\$key"$'\t(key)' "the product's key is not where the test looks for it" \
    --gone "$install" "$group" "$SETTINGS_KEY" "$UNINSTALL32\\$key"
}

# Besides what every case cleans up: a folder named outside the code pages
# and the key as the system named it, should the program have left them.
end_case() {
  [ "${1:-}" = ended ] && [ -f "$work/case.state" ] && . "$work/case.state"
  [[ ${install:-} == *"\\$OUTSIDE" ]] && rm -rf "$(linux_path "$install")"
  if [ -n "${key:-}" ]; then
    printf 'Windows Registry Editor Version 5.00\r\n\r\n[-%s]\r\n' "$UNINSTALL32\\$key" |
      iconv -f UTF-8 -t UTF-16 >"$dir/cleanup-key.reg"
    wine_cmd "$REGEDIT" /S cleanup-key.reg >/dev/null 2>&1
    rm -f "$dir/cleanup-key.reg"
  fi
  key=
  cleanup_case
}

readonly OWN_NAME="QuintelMarrow© 6.5 ActiveX control"
# What code page 932 reads 0xA9, © in code page 1252, as.
readonly NAME_932="QuintelMarrowｩ 6.5 ActiveX control"
# What code page 936 reads 0xA9 and the space after it as: no letter.
readonly NAME_936="QuintelMarrow?6.5 ActiveX control"
# A folder name outside both code pages.
readonly OUTSIDE="QuintelMarrow Ł©"

run case_code_page ja_JP 932 "$OWN_NAME"
run case_code_page ja_JP 932 "$NAME_932" --ansi-key --install-name "$OUTSIDE"
run case_code_page zh_CN 936 "$OWN_NAME" --install-name "$OUTSIDE"
run case_code_page zh_CN 936 "$NAME_936" --ansi-key
finish_script
