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
  tests/property/UninstallModel.cpp tests/property/Adversary.cpp tests/property/corpus_writer.cpp fuzz/*.cpp || status=1

echo "=== clang-tidy ==="
tidy=$(command -v clang-tidy-14 || command -v clang-tidy)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The portable code as the host build compiles it; the fuzz targets, which
# only the clang build compiles, with the same language level.
"$tidy" -p build/host --quiet \
  app/*.cpp platform/ExtendedPath.cpp tests/fake/FakePlatform.cpp tests/property/*.cpp \
  >"$log" 2>&1 || status=1
"$tidy" --quiet fuzz/*.cpp -- -std=c++17 -I. >>"$log" 2>&1 || status=1
grep -v "warnings generated" "$log" || true
exit $status
