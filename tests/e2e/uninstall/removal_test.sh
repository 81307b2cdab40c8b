#!/usr/bin/env bash
# End-to-end tests of what the removal meets inside the product's folders:
# names that a full path would change, long paths, protected files, a hard
# link to a file outside, and the uninstaller itself in the folder it
# removes. The real Kestrelvin.exe runs under Wine, driven with uiauto.exe;
# every case starts from the prefix as the script found it.
#
#   tests/wine-run tests/e2e/uninstall/removal_test.sh KESTRELVIN.EXE UIAUTO.EXE PLAYSETUP.EXE
. "$(dirname "$0")/common.sh"

# Files and folders made from the Linux side with names Windows' path rules
# would change (trailing dots and spaces, dots only, device names), a path
# far beyond 260 characters, and read-only, hidden and system files: all go,
# and the run says plainly that the product has been removed.
case_names_the_path_rules_change() {
  setup_product || return
  local top; top=$(linux_path "$install")
  mkdir -p "$top/dir. " "$top/...." "$top/lpt1.txt.d" || { fail "could not make the folders"; return; }
  local name
  for name in "a." "a" "b " "..." "nul" "CON.txt" "com1" "dir. /x." "..../y " "lpt1.txt.d/aux"; do
    echo x >"$top/$name" || { fail "could not make $name"; return; }
  done
  local deep=$top i
  for i in 1 2 3 4 5 6; do deep+="/level$i-$(printf '%050d' 0)"; done
  mkdir -p "$deep" && echo deep >"$deep/deep.txt" || { fail "could not make the deep path"; return; }
  [ ${#deep} -gt $(( ${#top} + 260 )) ] || { fail "the deep path is not deep enough"; return; }
  wine_cmd "$CMD" /c attrib +r +h +s "$install\\a" >/dev/null 2>&1
  wine_cmd "$CMD" /c attrib +h "$install\\dir. " >/dev/null 2>&1
  chmod a-w "$top/b " "$deep/deep.txt"
  snapshot before near && check_clean_start before || return
  uninstall "$install\\" "$DONE" information || return
  snapshot after near || return
  [ -e "$top" ] && fail "the installation folder is still there: $(cd "$top" && find . | head -n 5)"
  check_removed before after "$install" "$group" "$SETTINGS_KEY" "$KEY32"
}

# A hard link in the installation folder to a read-only file outside it:
# clearing the link's read-only bit would clear the other file's too, so the
# link stays, named through its folder, and the file outside keeps its
# attributes and its content.
case_hard_link_to_a_read_only_file() {
  setup_product || return
  local sentinel=$WINEPREFIX/drive_c/kestrelvin-sentinel.txt
  echo sentinel >"$sentinel" && chmod 444 "$sentinel" &&
    ln "$sentinel" "$(linux_path "$install")/hard.txt" || { fail "could not make the link"; return; }
  snapshot before near || return
  uninstall "$install\\" "$(report_text "$install")" exclamation || return
  snapshot after near || return
  [ "$(stat -c '%a %h' "$sentinel")" = "444 2" ] ||
    fail "the file outside changed: $(stat -c '%a %h' "$sentinel")"
  [ "$(cat "$sentinel")" = sentinel ] || fail "the file outside lost its content"
  expect "the link alone is left in the installation folder" \
    "$(inside after "$install" | jq -R . | jq -s -c .)" '. == ["hard.txt"]'
  rm -f "$sentinel"
}

# The uninstaller started from the installation folder, with that folder as
# its current one, as Add/Remove Programs starts it: everything else goes,
# the message says that the uninstaller and its folder go when Windows
# restarts, and after a restart (wineboot -r carries out pending deletions)
# the folder is gone and nothing else changed.
case_uninstaller_in_its_own_folder() {
  setup_product || return
  local top; top=$(linux_path "$install")
  cp "$dir/$APP" "$top/$APP" || { fail "could not copy the uninstaller"; return; }
  local sentinel=$WINEPREFIX/drive_c/Program\ Files\ \(x86\)/QuintelMarrow\ Old/keep.txt
  mkdir -p "${sentinel%/*}" && echo keep >"$sentinel" || { fail "could not make the sentinel"; return; }
  snapshot before near || return
  app_exe="$top/$APP" app_cwd=$top
  local nl=$'\r\n'
  uninstall "$install\\" \
    "$DONE$nl${nl}The uninstaller and its folder will be deleted when Windows restarts: $install" \
    information || return
  [ "$(ls -A "$top")" = "$APP" ] || fail "more than the uninstaller is left: $(ls -A "$top")"
  wine_cmd "$WINEBOOT" -r >/dev/null 2>&1 || fail "wineboot -r failed"
  [ -e "$top" ] && fail "the folder is still there after the restart: $(ls -A "$top")"
  [ "$(cat "$sentinel" 2>/dev/null)" = keep ] || fail "the folder beside it lost its file"
  snapshot after near || return
  without after --only 'HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion' \
    --only 'HKEY_LOCAL_MACHINE\Software\Wow6432Node\Microsoft\Windows\CurrentVersion' \
    >"$work/actual.txt"
  without before --tree "$install" --tree "$group" --tree "$SETTINGS_KEY" --tree "$KEY32" \
    --only 'HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion' \
    --only 'HKEY_LOCAL_MACHINE\Software\Wow6432Node\Microsoft\Windows\CurrentVersion' \
    >"$work/expected.txt"
  same "after the restart: exactly the product's places gone" "$work/expected.txt" "$work/actual.txt"
  rm -rf "${sentinel%/*}"
}

# Links laid in the Start-menu group from the Linux side, one to a sentinel
# file and one to an empty sentinel folder. Wine follows a link whatever the
# program asks for, and lists the one to a file as a plain file: deleting
# what it opened would delete the sentinels. Both stay, with the links, and
# the group is named as left.
case_links_in_the_group_leave_their_targets() {
  setup_product || return
  local sentinels=$WINEPREFIX/drive_c/kestrelvin-sentinels gtop
  gtop=$(linux_path "$group")
  rm -rf "$sentinels"
  mkdir -p "$sentinels/empty" && echo sentinel >"$sentinels/file.txt" &&
    ln -s "$sentinels/file.txt" "$gtop/file link.lnk" &&
    ln -s "$sentinels/empty" "$gtop/folder link" || { fail "could not make the links"; return; }
  uninstall "$install\\" "$(report_text "$group")" exclamation || return
  [ "$(cat "$sentinels/file.txt" 2>/dev/null)" = sentinel ] || fail "the sentinel file is gone"
  [ -d "$sentinels/empty" ] || fail "the sentinel folder is gone"
  [ -L "$gtop/file link.lnk" ] && [ -L "$gtop/folder link" ] ||
    fail "the links did not stay: $(ls -A "$gtop")"
  [ -e "$(linux_path "$install")" ] && fail "the installation folder is still there"
  rm -rf "$sentinels"
}

# The setup's group with more of what a group holds, laid from the Linux
# side: a web shortcut, Windows' hidden desktop.ini, and a sub-folder of
# shortcuts in other letters. All of it goes, plainly.
case_group_of_shortcuts() {
  setup_product || return
  local gtop; gtop=$(linux_path "$group")
  mkdir -p "$gtop/Help" && echo '[InternetShortcut]' >"$gtop/Home page.url" &&
    echo '[.ShellClassInfo]' >"$gtop/desktop.ini" && echo x >"$gtop/Help/Manual.LNK" &&
    echo x >"$gtop/Help/Support.Url" || { fail "could not lay out the group"; return; }
  wine_cmd "$CMD" /c attrib +h +s "$group\\desktop.ini" >/dev/null 2>&1
  uninstall_removes "$install\\" "$DONE" information \
    --gone "$install" "$group" "$SETTINGS_KEY" "$KEY32"
}

# A document in the group among its shortcuts: it is someone's data, so
# nothing of the group goes, and the message names the group and the
# document; the rest of the product goes.
case_group_holding_a_document() {
  setup_product || return
  local gtop; gtop=$(linux_path "$group")
  mkdir -p "$gtop/Help" && echo x >"$gtop/Help/Manual.lnk" && echo notes >"$gtop/Help/notes.txt" ||
    { fail "could not lay out the group"; return; }
  uninstall_removes "$install\\" \
    "$(report_text "$group (left in place: it holds \"Help\\notes.txt\", which is not a shortcut)")" \
    exclamation --gone "$install" "$SETTINGS_KEY" "$KEY32"
}

# Both product folders replaced, from the Linux side, by links to empty
# folders of another program's beside them. Wine opens what a link leads to
# whatever the program asks for: nothing is opened through either link, both
# links and both folders stay as they were, and each link is named as a
# link, with where it leads, never as removed.
case_a_link_at_either_top() {
  setup_product || return
  local neighbour='C:\Program Files (x86)\Neighbour' itop gtop
  local plugins="$neighbour\plugins" beside="$programs\Neighbour"
  itop=$(linux_path "$install") gtop=$(linux_path "$group")
  rm -rf -- "$itop" "$gtop" &&
    mkdir -p "$(linux_path "$plugins")" "$(linux_path "$beside")" &&
    ln -s Neighbour/plugins "$itop" && ln -s Neighbour "$gtop" || { fail "could not make the links"; return; }
  uninstall_removes "$install\\" \
    "$(report_text "$install (a link to $plugins, left in place for safety)" \
                   "$group (a link to $beside, left in place for safety)")" exclamation \
    --own "$neighbour" --own "$beside" --gone "$SETTINGS_KEY" "$KEY32"
  [ -L "$itop" ] && [ -L "$gtop" ] || fail "the links did not stay"
  [ -d "$(linux_path "$plugins")" ] && [ -d "$(linux_path "$beside")" ] || fail "a folder behind a link is gone"
  rm -rf -- "$(linux_path "$neighbour")" "$(linux_path "$beside")"
}

run case_names_the_path_rules_change
run case_hard_link_to_a_read_only_file
run case_uninstaller_in_its_own_folder
run case_links_in_the_group_leave_their_targets
run case_group_of_shortcuts
run case_group_holding_a_document
run case_a_link_at_either_top
finish_script
