#!/usr/bin/env bash
# End-to-end tests of the uninstall when things go wrong: many copies
# started at once, an uninstall run a second time, and parts of the product
# that refuse to go. The real Kestrelvin.exe runs under Wine, driven with
# uiauto.exe; every case starts from the prefix as the script found it.
#
#   tests/wine-run tests/e2e/uninstall/faults_test.sh KESTRELVIN.EXE UIAUTO.EXE PLAYSETUP.EXE
. "$(dirname "$0")/common.sh"

# Eight copies started together: one asks, the other seven end at once
# without a window. A copy that wrongly went on would sit in a modal box
# waiting for an answer, so it would not end, and its box would show.
case_eight_at_once() {
  local i pids=()
  for i in 1 2 3 4 5 6 7 8; do start_app; pids+=("$app"); done
  local box; box=$(next_box) || { fail "no copy asks"; return; }
  check_box "question" "$box" "$QUESTION" question okcancel
  local hwnd winner
  hwnd=$(jq -r .hwnd <<<"$box"); winner=$(jq -r .pid <<<"$box")

  local running=() ended=() pid
  for ((i = 0; i < T / 100; i++)); do
    running=()
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && running+=("$pid"); done
    [ ${#running[@]} -le 1 ] && break
    nap 0.1
  done
  [ ${#running[@]} -eq 1 ] || { fail "${#running[@]} copies still run, not 1"; return; }
  for pid in "${pids[@]}"; do
    [ "$pid" = "${running[0]}" ] && continue
    wait "$pid"; ended+=($?)
  done
  # 1618, another copy running, as a Linux exit status holds it (its low
  # byte).
  [ "${ended[*]}" = "82 82 82 82 82 82 82" ] ||
    fail "the seven copies ended with ${ended[*]}, not 82 (1618) each"
  expect "only the question shows, from one process" "$(ui list --exe "$APP" | jq -s -c .)" \
    '[.[] | select(.visible) | [.hwnd, .pid]] == [[$hwnd, ($pid | tonumber)]] and
     ([.[].pid] | unique) == [($pid | tonumber)]' --arg hwnd "$hwnd" --arg pid "$winner"

  ui press-button "$hwnd" 2 || { fail "could not press Cancel"; return; }
  ui wait-gone --exe "$APP" --timeout "$T" >/dev/null || fail "the copy that asked keeps running"
  app=${running[0]}
  wait_unix_exit "$app" || fail "the last process keeps running"
  # 1602, cancelled by the user.
  wait "$app"; local rc=$?
  [ $rc -eq 66 ] || fail "the copy that asked ended with $rc, not 66 (1602)"
}

# A second run after a whole one: nothing is left to remove; the warning
# names the empty path, the closing message is the plain one, and the
# second run changes nothing.
case_second_run() {
  setup_product || return
  snapshot before near && check_clean_start before || return
  uninstall "$install\\" "$DONE" information || return
  snapshot first near || return
  check_removed before first "$install" "$group" "$SETTINGS_KEY" "$KEY32"
  uninstall "" "$DONE" information || return
  snapshot second near || return
  same "the second run changes nothing" "$work/first.snap" "$work/second.snap"
}

# A sub-folder nobody can delete, and a product key with a sub-key (the
# key alone is deleted, never a tree that someone else may have put there).
# The message names the installation folder, which still exists, and the
# key; the group and the settings go, and so does every file that can.
case_parts_refuse() {
  setup_product || return
  make_immutable "$(linux_path "$install")/Help/Images" || return
  reg_exe add "$PRODUCT_KEY\\Components" /v Extra /d 1 /reg:32 /f ||
    { fail "could not add the sub-key"; return; }
  snapshot before near && check_clean_start before || return
  grep -qiF "$KEY32\\Components" "$work/before.snap" ||
    { fail "the sub-key is not where the test looks for it"; return; }
  uninstall "$install\\" "$(report_text "$install" "$PRODUCT_KEY")" exclamation || return
  snapshot after near || return

  expect "the undeletable folder alone is left in the installation folder" \
    "$(inside after "$install" | jq -R . | jq -s -c .)" \
    '. == ["Help", "Help\\Images", "Help\\Images\\index.dat", "Help\\Images\\logo.bmp"]'
  grep -iF "$KEY32" "$work/before.snap" >"$work/expected.txt"
  grep -iF "$KEY32" "$work/after.snap" >"$work/actual.txt"
  same "the key and its sub-key are left as they were" "$work/expected.txt" "$work/actual.txt"
  without before --tree "$install" --tree "$group" --tree "$SETTINGS_KEY" --tree "$KEY32" \
    >"$work/expected.txt"
  without after --tree "$install" --tree "$KEY32" >"$work/actual.txt"
  same "everything else is removed, nothing else changed" "$work/expected.txt" "$work/actual.txt"
}

run case_eight_at_once
run case_second_run
run case_parts_refuse
finish_script
