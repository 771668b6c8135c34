#!/usr/bin/env bash
# Checks the C++ sources with the repository's .clang-format and .clang-tidy.
#   scripts/lint.sh [--format] [--tidy] [BUILD_DIR]
# --format: clang-format-14 over every tracked C++ file; fails on any difference and
#           lists the files (clang-format-14 -i FILE... formats them).
# --tidy:   clang-tidy-14 over the sources of src/ and tools/ in BUILD_DIR's compile
#           database (default: build, configured by CMake); any finding fails.
# With neither option, both run.
set -euo pipefail
cd "$(dirname "$0")/.."

run_format=0 run_tidy=0 build=build
for arg in "$@"; do
  case "$arg" in
    --format) run_format=1 ;;
    --tidy) run_tidy=1 ;;
    -*) echo "usage: $0 [--format] [--tidy] [BUILD_DIR]" >&2; exit 2 ;;
    *) build=$arg ;;
  esac
done
[ $run_format = 1 ] || [ $run_tidy = 1 ] || run_format=1 run_tidy=1
status=0

if [ $run_format = 1 ]; then
  unformatted=()
  while IFS= read -r -d '' file; do
    clang-format-14 --style=file "$file" | cmp -s - "$file" || unformatted+=("$file")
  done < <(git ls-files -z -- '*.cpp' '*.hpp' '*.h' '*.cc')
  if [ ${#unformatted[@]} -gt 0 ]; then
    echo "clang-format: ${#unformatted[@]} file(s) differ from .clang-format:" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    status=1
  else
    echo "clang-format: all files formatted"
  fi
fi

if [ $run_tidy = 1 ]; then
  database=$build/compile_commands.json
  if [ ! -f "$database" ]; then
    echo "clang-tidy: $database is missing; configure the build with CMake first" >&2
    exit 2
  fi
  root=$PWD
  # The project's own translation units (not the tests, not generated files).
  mapfile -t sources < <(python3 -c '
import json, os, sys
root = sys.argv[2]
for entry in json.load(open(sys.argv[1])):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    relative = os.path.relpath(path, root)
    if relative.startswith(("src" + os.sep, "tools" + os.sep)):
        print(path)' "$database" "$root" | sort -u)
  if printf '%s\0' "${sources[@]}" |
    xargs -0 -n 4 -P "$(nproc)" clang-tidy-14 -p "$build" --quiet --warnings-as-errors='*' 2>/dev/null; then
    echo "clang-tidy: ${#sources[@]} files clean"
  else
    echo "clang-tidy: findings above" >&2
    status=1
  fi
fi
exit $status
