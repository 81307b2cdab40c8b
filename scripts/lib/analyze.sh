#!/usr/bin/env bash
# Static analysis of the portable code: cppcheck, then clang-tidy 14 with the
# checks in .clang-tidy. Both must be clean; a finding that is wrong is
# silenced where it stands, with the reason beside it.
# Needs the host build's compile database (cmake --preset host makes it).
set -euo pipefail
cd "$(dirname "$0")/../.."

db=build/host/compile_commands.json
[ -f "$db" ] || cmake --preset host >/dev/null

status=0

echo "=== cppcheck ==="
# useStlAlgorithm is left out: it asks for std::transform in place of every
# one-line character loop, which says the same thing less plainly.
cppcheck --enable=warning,style,performance,portability --error-exitcode=1 \
  --inline-suppr --std=c++17 --language=c++ -I. --quiet \
  --suppress=useStlAlgorithm \
  app platform tests/fake \
  tests/property/model/*.cpp tests/property/Adversary.cpp tests/property/corpus_writer.cpp fuzz/*.cpp || status=1

echo "=== clang-tidy ==="
tidy=$(command -v clang-tidy-14 || command -v clang-tidy)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# The portable code as the host build compiles it, two files at a time, each
# file's findings in a log of its own.
files=(app/*.cpp platform/ExtendedPath.cpp tests/fake/FakePlatform.cpp tests/property/*.cpp tests/property/model/*.cpp fuzz/*.cpp)
printf '%s\0' "${files[@]}" |
  xargs -0 -P2 -I{} sh -c '"$0" -p build/host --quiet "$1" >"$2/$(echo "$1" | tr / _).log" 2>&1' \
    "$tidy" {} "$logs" || status=1
cat "$logs"/*.log | grep -v "warnings generated" || true
exit $status
