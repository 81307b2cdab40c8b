#!/usr/bin/env bash
# End-to-end tests of what the uninstall refuses to remove and how it says
# so: settings naming another account's profile, a folder the Uninstall
# entry does not record, values no folder can have, a group name that names
# no folder, and a Start menu whose path holds letters outside the ANSI code
# page. The real Kestrelvin.exe runs under Wine, driven with uiauto.exe;
# every case starts from the prefix as the script found it, and undoes what
# it added beside the product.
#
#   tests/wine-run tests/e2e/uninstall/refusals_test.sh KESTRELVIN.EXE UIAUTO.EXE PLAYSETUP.EXE
. "$(dirname "$0")/common.sh"

readonly SHELL_FOLDERS='HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders'
readonly USER_SHELL_FOLDERS='HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
readonly ELSEWHERE=" (left in place: not in your Start menu's Programs folder)"

# put_file WINDOWS-PATH: a file with some content, and the folders above it.
put_file() {
  local path; path=$(linux_path "$1")
  mkdir -p "$(dirname "$path")" && echo "kept" >"$path"
}

# set_programs LINE: the Programs value as a .reg line ("Programs"=...) in
# both Shell Folders keys, written as UTF-16 through regedit so that every
# letter arrives as it is. Windows (and Wine) rewrite the Shell Folders one
# from the User Shell Folders one whenever a program asks for the folder.
set_programs() {
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[%s]\r\n%s\r\n\r\n[%s]\r\n%s\r\n' \
    "$SHELL_FOLDERS" "$1" "$USER_SHELL_FOLDERS" "${2:-$1}" | iconv -f UTF-8 -t UTF-16 >"$dir/programs.reg"
  wine_cmd "$REGEDIT" /S programs.reg
  rm -f "$dir/programs.reg"
}

# programs_line KEY: the Programs value of that key as the pristine
# snapshot holds it, a line of .reg syntax.
programs_line() {
  grep -F "$1"$'\t''"Programs"=' "$work/pristine-near.snap" | cut -f2-
}

# path_not_the_products FOLDER FILE [machine]: the Path names FOLDER, which
# holds FILE and is not the product's: nothing in it goes, it is named (as
# one of the machine's, apart from the list, with "machine"), and the rest
# of the product is removed. The folder the Uninstall entry records is
# still there: named too.
path_not_the_products() {
  local text
  put_file "$1\\$2"
  if setup_product --path "$1\\"; then
    if [ "${3:-}" = machine ]; then
      text="$(report_text "$install")$(machine_text "$1")"
    else
      text=$(report_text "$1$SAFETY" "$install")
    fi
    uninstall_removes "$1\\" "$text" exclamation --own "$1" --gone "$group" "$SETTINGS_KEY" "$KEY32"
  fi
  rm -rf -- "$(linux_path "$1")"
}

# Another account's profile named by the Path setting: the machine's.
case_another_accounts_profile() { path_not_the_products 'C:\users\Other' 'Documents\letter.txt' machine; }

# A folder of the product's own in Common Files, recorded by the entry, goes; one inside Windows'
# own folder there (which Wine has too) stays and is said to be the
# machine's, though nothing of it exists.
case_common_files() {
  local own='C:\Program Files\Common Files\QuintelMarrow'
  put_file "$own\\QuintelMarrow.dll"
  common_files_steps "$own"
  rm -rf -- "$(linux_path "$own")"
}
common_files_steps() {
  setup_product --path "$1\\" || return
  add_value InstallLocation "$1" || return
  # The setup's uninstaller, which the entry records too, still has its
  # folder: the product's as well, named.
  uninstall_removes "$1\\" "$(report_text "$install")" exclamation --own "$1" \
    --gone "$1" "$group" "$SETTINGS_KEY" "$KEY32" || return

  local shared='C:\Program Files\Common Files\Microsoft Shared\QuintelMarrow'
  cleanup_case
  setup_product --path "$shared\\" || return
  uninstall_removes "$shared\\" "$(report_text "$install")$(machine_text "$shared")" exclamation \
    --no-start-check --gone "$group" "$SETTINGS_KEY" "$KEY32"
}

# Values no folder of the product's can have: a stream colon in the Path,
# an absolute path as the group. Each is named as the folder it would have
# been, though nothing is there.
case_impossible_values() {
  local path='C:\Program Files (x86)\QuintelMarrow:x\'
  setup_product --path "$path" --group 'C:\somewhere' || return
  uninstall_removes "$path" \
    "$(report_text "${path%\\}$SAFETY" "$install" "$programs\\C:\\somewhere$SAFETY")" exclamation \
    --gone "$SETTINGS_KEY" "$KEY32"
}

# A group name that names no folder, one with a letter too many or a device
# name: nothing of the product is where it says, so nothing is named, and
# the group the setup made, which it does not name, stays.
case_group_not_found() {
  group_not_found_steps 'QuintelMarrowX' || return
  cleanup_case
  group_not_found_steps 'CON'
}
group_not_found_steps() {
  setup_product --group "$1" || return
  uninstall_removes "$install\\" "$DONE" information \
    --gone "$install" "$SETTINGS_KEY" "$KEY32"
}

# The Uninstall entry, which only administrators can write, records where
# the product went: a Path naming another folder (even one that looks like
# the product's) is refused and named; the recorded one, written with an
# environment reference, is removed.
case_install_location() {
  local elsewhere='C:\Apps\QuintelMarrow'
  put_file "$elsewhere\\QuintelMarrow.ocx"
  install_location_steps "$elsewhere"
  rm -rf -- "$(linux_path 'C:\Apps')"
}
install_location_steps() {
  local recorded='%ProgramFiles(x86)%\QuintelMarrow\'
  setup_product --path "$1\\" || return
  add_value InstallLocation "$recorded" REG_EXPAND_SZ || return
  uninstall_removes "$1\\" "$(report_text "$1$SAFETY" "$install")" exclamation --own 'C:\Apps' \
    --gone "$group" "$SETTINGS_KEY" "$KEY32" || return

  cleanup_case
  setup_product || return
  add_value InstallLocation "$recorded" REG_EXPAND_SZ || return
  uninstall_removes "$install\\" "$DONE" information --no-start-check \
    --gone "$install" "$group" "$SETTINGS_KEY" "$KEY32"
}

# A Start menu in the user's profile whose path holds letters outside code
# page 1252 ("ł", "ź"). Read through the ANSI code page, the path would come
# back with "?" (no group found) or with look-alikes ("Lodz"), which name
# another folder; that one is laid out too. Not where Windows keeps the
# Start menu, both stay, and the message names the group with every letter,
# and the setup's group, still where Windows keeps the Start menu.
case_programs_outside_the_code_page() {
  setup_product || return
  local profile=${programs%%\\AppData\\*}
  local menu="$profile\\Start Menu Łódź\\Programs" alike="$profile\\Start Menu Lodz\\Programs"
  local shell user
  shell=$(programs_line "$SHELL_FOLDERS") && user=$(programs_line "$USER_SHELL_FOLDERS") ||
    { fail "no Programs value in the pristine snapshot"; return; }
  put_file "$menu\\QuintelMarrow\\QuintelMarrow Help.lnk"
  put_file "$alike\\QuintelMarrow\\keep.lnk"
  set_programs "\"Programs\"=\"${menu//\\/\\\\}\""
  # As at the start but for the product, the two menus and the one value.
  uninstall_removes "$install\\" "$(report_text "$menu\\QuintelMarrow$ELSEWHERE" "$group")" exclamation \
    --holds "Start Menu Łódź\\Programs" "the Programs value is not where the test looks for it" \
    --own "${menu%\\Programs}" --own "${alike%\\Programs}" \
    --own-lines "$SHELL_FOLDERS" --own-lines "$USER_SHELL_FOLDERS" \
    --kept "$alike\\QuintelMarrow\\keep.lnk" "the look-alike group is gone" \
    --kept "$menu\\QuintelMarrow\\QuintelMarrow Help.lnk" "the group outside the Start menu is gone" \
    --gone "$install" "$SETTINGS_KEY" "$KEY32"
  set_programs "$shell" "$user"
  rm -rf -- "$(linux_path "$profile\\Start Menu Łódź")" "$(linux_path "$profile\\Start Menu Lodz")"
}

# add_value NAME TEXT [TYPE]: a value of the product's Uninstall entry, as
# an administrator would write it.
add_value() {
  reg_exe add "$PRODUCT_KEY" /v "$1" /t "${3:-REG_SZ}" /d "$2" /reg:32 /f ||
    { fail "could not add $1"; return 1; }
}

readonly NEIGHBOUR='C:\Program Files\Neighbour'

# Another program's folder as the Path, the entry recording the setup's
# UninstallString only: no list names it, the entry does not confirm it; it
# stays and is named, and so is the product's own folder, still there.
case_vendor_folder_as_path() { path_not_the_products "$NEIGHBOUR" neighbour.exe; }

# The Programs value pointed at Program Files, the group at another
# program's folder there: outside the user's Start menu, it stays and is
# named.
case_programs_at_program_files() {
  setup_product --group Neighbour || return
  local shell user
  shell=$(programs_line "$SHELL_FOLDERS") && user=$(programs_line "$USER_SHELL_FOLDERS") ||
    { fail "no Programs value in the pristine snapshot"; return; }
  put_file "$NEIGHBOUR\\neighbour.exe"
  set_programs '"Programs"="C:\\Program Files"'
  uninstall_removes "$install\\" "$(report_text "$NEIGHBOUR$ELSEWHERE")" exclamation --no-start-check \
    --kept "$NEIGHBOUR\\neighbour.exe" "the other program's folder is gone" \
    --gone "$install" "$SETTINGS_KEY" "$KEY32"
  set_programs "$shell" "$user"
  rm -rf -- "$(linux_path "$NEIGHBOUR")"
}

# programs_elsewhere PROGRAMS GROUP FILE...: the Programs value (both keys)
# names PROGRAMS, a folder of the user's own profile that is not the Start
# menu, and the group GROUP in it, where the user keeps FILEs (shortcuts
# among them). Every one of them stays, the group is named with the reason,
# and the rest of the product goes; the setup's own group, which the value
# no longer names, stays too.
programs_elsewhere() {
  local where=$1 grp=$2 shell user file kept=(); shift 2
  shell=$(programs_line "$SHELL_FOLDERS") && user=$(programs_line "$USER_SHELL_FOLDERS") ||
    { fail "no Programs value in the pristine snapshot"; return; }
  for file in "$@"; do
    put_file "$where\\$grp\\$file"
    kept+=(--kept "$where\\$grp\\$file" "the user's $file is gone")
  done
  set_programs "\"Programs\"=\"${where//\\/\\\\}\""
  uninstall_removes "$install\\" "$(report_text "$where\\$grp$ELSEWHERE")" exclamation \
    --own "$where\\$grp" --own-lines "$SHELL_FOLDERS" --own-lines "$USER_SHELL_FOLDERS" "${kept[@]}" \
    --gone "$install" "$SETTINGS_KEY" "$KEY32"
  set_programs "$shell" "$user"
}

# The Programs value at the user's profile, the group at a folder of the
# user's documents.
case_programs_at_the_profile() {
  setup_product --group 'Documents\mine' || return
  local profile=${programs%%\\AppData\\*}
  programs_elsewhere "$profile" 'Documents\mine' letter.txt 'Bank.url' 'old\notes.doc'
  rm -rf -- "$(linux_path "$profile\\Documents\\mine")"
}

# The Programs value at the profile's local AppData, the group at the
# Microsoft folder there, where Windows and programs keep the user's
# credentials, history and caches.
case_programs_at_local_appdata() {
  setup_product --group Microsoft || return
  local local_data=${programs%%\\Roaming\\*}\\Local
  local mine="$local_data\\Microsoft\\Kestrelvin test"
  [ -e "$(linux_path "$mine")" ] && { fail "$mine is there already"; return; }
  programs_elsewhere "$local_data" Microsoft 'Kestrelvin test\cred.dat' 'Kestrelvin test\History\site.lnk'
  rm -rf -- "$(linux_path "$mine")"
}

# A record and a Path naming the account's own AppData\Local, where Windows
# and programs keep the user's data: nothing of it goes, and it is never
# listed; the record's other folder, the setup's, is the product's and is.
case_record_of_local_appdata() {
  setup_product || return
  local local_data=${programs%%\\Roaming\\*}\\Local
  cleanup_case
  local mine="$local_data\\Kestrelvin test"
  [ -e "$(linux_path "$mine")" ] && { fail "$mine is there already"; return; }
  put_file "$mine\\cred.dat"
  record_of_local_appdata_steps "$local_data" "$mine"
  rm -rf -- "$(linux_path "$mine")"
}
record_of_local_appdata_steps() {
  setup_product --path "$1\\" || return
  add_value InstallLocation "$1" || return
  uninstall_removes "$1\\" "$(report_text "$install")$(machine_text "$1")" exclamation --own "$2" \
    --kept "$2\\cred.dat" "the user's data in AppData\\Local is gone" \
    --gone "$group" "$SETTINGS_KEY" "$KEY32"
}

# The product's own folders, the Path in other letters and the
# UninstallString in quotes with an argument: all removed, plainly.
case_own_folders_in_other_letters() {
  setup_product --path 'c:\PROGRAM FILES (X86)\quintelmarrow\' || return
  add_value UninstallString "\"$install\\Kestrelvin.exe\" /remove" || return
  uninstall_removes 'c:\PROGRAM FILES (X86)\quintelmarrow\' "$DONE" information \
    --gone "$install" "$group" "$SETTINGS_KEY" "$KEY32"
}

# The settings key made a registry link into another program's key: nothing
# is read through it, the link alone goes, the other key stays whole.
case_settings_key_a_link() {
  local other="$UNINSTALL\\Neighbour" otherKey32="$UNINSTALL32\\Neighbour"
  reg_exe add "$other" /v DisplayName /t REG_SZ /d Neighbour /reg:32 /f &&
    reg_exe add "$other" /v Path /t REG_SZ /d 'C:\Program Files\Neighbour\' /reg:32 /f ||
    { fail "could not add the other program's key"; return; }
  # No Path is read: the recorded folder is left, and named.
  setup_product --settings-link \
    '\Registry\Machine\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\Neighbour' &&
    uninstall_removes "" "$(report_text "$install")" exclamation --no-start-check \
      --holds "$otherKey32" "the other program's key is not there" --gone "$SETTINGS_KEY" "$KEY32"
  reg_exe delete "$other" /reg:32 /f
}

# A Path of 200,000 names (400 KB): refused at once, named by its beginning
# and its length; the run ends in seconds (20, times KESTRELVIN_E2E_SLOW
# under emulation). (The warning quotes it whole; too long to compare on a
# command line, only its start and length are.)
case_long_path() {
  setup_product --path-names 200000 || return
  snapshot before near || return
  open_main || return
  local started=$SECONDS json
  ui click "$uninstall" || { fail "could not click Uninstall"; return; }
  json=$(next_box "$box") || { fail "no warning"; return; }
  jq -e '.text | startswith("The uninstall will delete the whole content inside the folder: \"C:\\a\\a\\") and
         (length == 400068)' <<<"$json" >/dev/null || fail "the warning does not quote the Path: $(head -c 300 <<<"$json")"
  box=$(jq -r .hwnd <<<"$json")
  local head="C:" i
  for ((i = 0; i < 49; i++)); do head+='\a'; done
  finish "$(report_text "$head"$'\u2026'" (400002 characters)$SAFETY" "$install")" exclamation || return
  (( SECONDS - started < 20 * slow )) || fail "the run took $((SECONDS - started)) s"
  snapshot after near || return
  check_removed before after "$group" "$SETTINGS_KEY" "$KEY32"
}

# Records that setups write and that name the machine's own folders: a
# Windows Installer setup's UninstallString runs msiexec.exe in System32,
# another records Program Files itself as its place. Neither is the
# product's folder, and is never listed, only said apart as the system's;
# msiexec.exe's confirms nothing, and the Path is left and listed; beside
# Program Files the UninstallString's folder is the record, and goes.
case_record_of_the_machines_folder() {
  setup_product || return
  add_value UninstallString 'C:\windows\system32\msiexec.exe /X{6A1B0C2D-3E4F-4A5B-8C9D-0E1F2A3B4C5D}' ||
    return
  uninstall_removes "$install\\" \
    "$(report_text "$install$SAFETY")$(machine_text 'C:\windows\system32')" exclamation \
    --gone "$group" "$SETTINGS_KEY" "$KEY32" || return

  cleanup_case
  setup_product || return
  add_value InstallLocation 'C:\Program Files' || return
  uninstall_removes "$install\\" "$DONE$(machine_text 'C:\Program Files')" \
    information --no-start-check --gone "$install" "$group" "$SETTINGS_KEY" "$KEY32"
}

# The user's Documents pointed into the product's folder, as any program of
# the user's can point it (both Shell Folders keys): the folder the entry
# records is still the product's, but holds the user's files now. It stays
# whole and is named for them, never as the system's; the rest goes.
case_documents_in_the_product_folder() {
  setup_product || return
  local docs="$install\\Docs" shell user
  shell=$(grep -F "$SHELL_FOLDERS"$'\t''"Personal"=' "$work/pristine-near.snap" | cut -f2-) &&
    user=$(grep -F "$USER_SHELL_FOLDERS"$'\t''"Personal"=' "$work/pristine-near.snap" | cut -f2-) &&
    [ -n "$shell" ] && [ -n "$user" ] ||
    { fail "no Personal value in the pristine snapshot"; return; }
  put_file "$docs\\letter.txt"
  set_programs "\"Personal\"=\"${docs//\\/\\\\}\""
  uninstall_removes "$install\\" \
    "$(report_text "$install (left in place: your own folder \"$docs\" is in it)")" exclamation \
    --own-lines "$SHELL_FOLDERS" --own-lines "$USER_SHELL_FOLDERS" \
    --kept "$docs\\letter.txt" "the user's file is gone" \
    --kept "$install\\QuintelMarrow.ocx" "the product's folder was emptied" \
    --gone "$group" "$SETTINGS_KEY" "$KEY32"
  set_programs "$shell" "$user"
}

# set_setting NAME TEXT: the product's setting NAME, as any program of the
# user's can write it: through regedit as UTF-16, so that every character
# arrives as it is, line breaks included.
set_setting() {
  local hex
  hex=$(printf '%s\0' "$2" | iconv -f UTF-8 -t UTF-16LE | od -An -v -tx1 | tr -s ' \n' ',,' | sed 's/^,//; s/,$//')
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[%s\\General]\r\n"%s"=hex(1):%s\r\n\r\n' \
    "$SETTINGS_KEY" "$1" "$hex" | iconv -f UTF-8 -t UTF-16 >"$dir/setting.reg"
  wine_cmd "$REGEDIT" /S setting.reg
  rm -f "$dir/setting.reg"
}

# Values that would write lines of the messages or turn a name around: a
# Path holding CR LF and a line like the program's own, a group name with
# a right-to-left override and a zero-width space, whose folder holds a
# file that is not a shortcut. Each is shown with marks, on its own line,
# and names its folder; none is obeyed.
case_values_shown_with_marks() {
  setup_product || return
  local crlf=$'\r\n' rlo=$'\xe2\x80\xae' zwsp=$'\xe2\x80\x8b' line='C:\Windows (left in place for safety)'
  local name="Quintel${rlo}knl.exe$zwsp"
  put_file "$programs\\$name\\notes.txt"
  set_setting Path "$install$crlf$line\\" || return
  set_setting GrupName "$name" || return
  local shown="$install[U+000D][U+000A]$line"
  uninstall_removes "$shown\\" \
    "$(report_text "$shown$SAFETY" "$install" \
      "$programs\\Quintel[U+202E]knl.exe[U+200B] (left in place: it holds \"notes.txt\", which is not a shortcut)")" \
    exclamation --own "$programs\\$name" --kept "$programs\\$name\\notes.txt" "the user's file is gone" \
    --gone "$SETTINGS_KEY" "$KEY32"
  rm -rf -- "$(linux_path "$programs\\$name")"
}

for name in case_another_accounts_profile case_common_files case_impossible_values \
            case_group_not_found case_install_location case_programs_outside_the_code_page \
            case_vendor_folder_as_path case_programs_at_program_files \
            case_own_folders_in_other_letters case_settings_key_a_link case_long_path \
            case_programs_at_the_profile case_programs_at_local_appdata \
            case_record_of_the_machines_folder case_documents_in_the_product_folder \
            case_record_of_local_appdata case_values_shown_with_marks; do
  run "$name"
done
finish_script
