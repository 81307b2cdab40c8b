#!/usr/bin/env bash
# End-to-end tests of a whole uninstall: the product's setup is played into
# the prefix, the real Kestrelvin.exe runs under Wine and is driven through
# its screens with uiauto.exe, and the drive and the registry are compared
# before and after. Every case starts from the prefix as the script found
# it, and checks that it does.
#
#   tests/wine-run tests/e2e/uninstall/uninstall_test.sh KESTRELVIN.EXE UIAUTO.EXE PLAYSETUP.EXE
WHOLE_SNAPSHOTS=1  # case_full_run compares all of the registry
. "$(dirname "$0")/common.sh"

# Everything the setup made goes, and nothing else on the drive or anywhere
# in the registry changes.
case_full_run() {
  setup_product || return
  snapshot before && check_clean_start before || return
  uninstall "$install\\" "$DONE" information || return
  snapshot after || return
  [ -e "$(linux_path "$install")" ] && fail "the installation folder is still there"
  [ -e "$(linux_path "$group")" ] && fail "the group folder is still there"
  grep -qiF "$SETTINGS_KEY" "$work/after.snap" && fail "the settings are still there"
  grep -qiF "$KEY32" "$work/after.snap" && fail "the product's key is still there"
  check_removed before after "$install" "$group" "$SETTINGS_KEY" "$KEY32"
}

# Cancel on the warning changes nothing and keeps the window; Uninstall then
# works. A key of the same name in the 64-bit view is not the product's
# (its setup is 32-bit) and stays as it was.
case_cancel_then_uninstall() {
  setup_product || return
  reg_exe add "$PRODUCT_KEY" /v DisplayName /d "not the product" /reg:64 /f ||
    { fail "could not add the 64-bit key"; return; }
  snapshot before near && check_clean_start before "$PRODUCT_KEY" || return
  grep -qF "DisplayName\"=\"not the product\"" "$work/before.snap" ||
    { fail "the 64-bit key is not where the test looks for it"; return; }

  open_main && warning "$install\\" || return
  ui press-button "$box" 2 || { fail "could not press Cancel"; return; }
  local i shown
  for ((i = 0; i < T / 200; i++)); do
    shown=$(ui list --exe "$APP" | jq -s -c '[.[] | select(.visible) | .hwnd]')
    [ "$shown" = "[\"$main\"]" ] && break
    nap 0.2
  done
  [ "$shown" = "[\"$main\"]" ] || { fail "after Cancel the windows shown are $shown, not the main window"; return; }
  snapshot cancelled near || return
  same "Cancel changes nothing" "$work/before.snap" "$work/cancelled.snap"

  warning "$install\\" && finish "$DONE" information || return
  snapshot after near || return
  grep -qiF "$KEY32" "$work/after.snap" && fail "the product's key in the 32-bit view is still there"
  grep -qiF "$PRODUCT_KEY"$'\t''"DisplayName"="not the product"' "$work/after.snap" ||
    fail "the key of the 64-bit view is gone or changed"
  check_removed before after "$install" "$group" "$SETTINGS_KEY" "$KEY32"
}

# A program keeps one of the product's files open: the installation folder
# stays with that file alone, and the message names the folder; everything
# else goes.
case_file_in_use() {
  hold_setup QuintelMarrow.ocx || return
  snapshot before near && check_clean_start before || return
  uninstall "$install\\" "$(report_text "$install")" exclamation || return
  snapshot after near || return
  expect "only the file in use is left in the installation folder" \
    "$(inside after "$install" | jq -R . | jq -s -c .)" '. == ["QuintelMarrow.ocx"]'
  without before --tree "$install" --tree "$group" --tree "$SETTINGS_KEY" --tree "$KEY32" \
    >"$work/expected.txt"
  without after --tree "$install" >"$work/actual.txt"
  same "everything else is removed, nothing else changed" "$work/expected.txt" "$work/actual.txt"
}

# Settings that point at the machine's own folders. The folders they name
# are left untouched and said, apart from the list, to be the machine's;
# what the setup really made stays too (the settings do not name it) and is
# listed, except a group the settings still name plainly.
#   case_hostile PATH GROUP ITEM... -- FOLDER...
#     ITEM: listed as left (<install> stands for the installation folder the
#           Uninstall entry records, still there)
#     FOLDER: said to be the machine's (<programs> stands for the Programs
#           folder)
case_hostile() {
  local path=$1 grp=$2; shift 2
  setup_product --path "$path" --group "$grp" || return
  local items=() folders=() item
  while [ $# -gt 0 ] && [ "$1" != -- ]; do items+=("${1//<install>/$install}"); shift; done
  shift
  for item in "$@"; do folders+=("${item//<programs>/$programs}"); done
  local removed=("$SETTINGS_KEY" "$KEY32")
  [ "$grp" = QuintelMarrow ] && removed+=("$group")
  uninstall_removes "$path" "$(report_text "${items[@]}")$(machine_text "${folders[@]}")" exclamation \
    --gone "${removed[@]}"
}

run case_full_run
run case_cancel_then_uninstall
run case_file_in_use
run case_hostile 'C:\Program Files\..\' QuintelMarrow "<install>" -- 'C:\Program Files\..'
run case_hostile 'C:\users\' '..\..' "<install>" -- 'C:\users' "<programs>\\..\\.."
# Windows' own folder in Program Files, and its own group in the Programs
# folder, there or not.
run case_hostile 'C:\Program Files\Internet Explorer\' 'System Tools' "<install>" -- \
  'C:\Program Files\Internet Explorer' "<programs>\\System Tools"
# The Windows folder spelled as this machine's administrative share, and
# through the root of all devices.
run case_hostile '\\localhost\ADMIN$\' QuintelMarrow "<install>" -- '\\localhost\ADMIN$'
run case_hostile '\\?\GLOBALROOT\??\C:\windows\system32\' QuintelMarrow "<install>" -- \
  '\\?\GLOBALROOT\??\C:\windows\system32'
finish_script
