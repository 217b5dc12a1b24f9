#!/usr/bin/env bash
# Runs clang-tidy (the checks .clang-tidy names) over every C++ source of the
# tree and fails, listing the findings, when there is any. It reads the
# build's compile commands (build/ by default, BUILD=dir for another) and
# configures that build first when it has none. A source only the Windows
# build compiles (tests/windows/) is checked with BUILD/windows's compile
# commands, and listed as not checked when that build was not made (no
# MinGW-w64). Any other source the main build does not compile (the fuzz
# target, which clang builds apart) is checked with the layer's flags.
#
# A source that passed is not checked again until it, a header of the tree,
# a .clang-tidy, its compile command or clang-tidy itself changes (stamps in
# BUILD/tidy-passed/, or LUMETTE_TIDY_STAMPS, where CI keeps them outside the
# tree); --all checks everything regardless.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
jobs=${JOBS:-$(nproc)}
if [ ! -f "$build/compile_commands.json" ]; then
  cmake --preset default >/dev/null
fi
stamps=${LUMETTE_TIDY_STAMPS:-$build/tidy-passed}
[ "${1:-}" = --all ] && rm -rf "$stamps"
mkdir -p "$stamps"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# What every source's result depends on besides itself.
common=$({
  clang-tidy --version
  git ls-files -z --cached --others --exclude-standard '*.h' '.clang-tidy' '*/.clang-tidy' | xargs -0 cat
} | sha256sum | cut -d' ' -f1)

# One line per source: its path, the build directory whose compile
# commands have it, and the command.
commands=$logs/commands
for db in "$build" "$build/windows"; do
  [ -f "$db/compile_commands.json" ] || continue
  jq -r --arg root "$PWD/" --arg db "$db" \
    '.[] | [(.file | ltrimstr($root)), $db, (.command // (.arguments | join(" ")))] | @tsv' \
    "$db/compile_commands.json"
done >"$commands"

# The Windows build's compiler is MinGW-w64's g++: clang-tidy is told where
# its C++ library and Windows headers are (not GCC's own intrinsics, which
# clang has its own of).
windows_args=
if [ -f "$build/windows/compile_commands.json" ]; then
  cxx=$(jq -r '.[0].command // .[0].arguments[0]' "$build/windows/compile_commands.json" | cut -d' ' -f1)
  while read -r dir; do
    dir=$(realpath -m "$dir")
    case "$dir" in */gcc/*/include | */gcc/*/include-fixed) continue ;; esac
    windows_args+=" --extra-arg=-isystem$dir"
  done < <("$cxx" -E -x c++ -v - </dev/null 2>&1 |
    sed -n '/#include <...> search starts here:/,/End of search list./{s/^ //p}' | grep -v '^#\|^End')
fi

check_one() {
  local file=$1 key stamp log db
  db=$(awk -F'\t' -v f="$file" '$1 == f { print $2; exit }' "$commands")
  if [ -z "$db" ] && [[ $file == tests/windows/* ]]; then
    echo "check_tidy: not checked (no $build/windows): $file" >&2
    return 0
  fi
  key=$({
    echo "$common"
    awk -F'\t' -v f="$file" '$1 == f { print $3; exit }' "$commands"
    cat "$file"
  } | sha256sum | cut -d' ' -f1)
  stamp=$stamps/${file//\//__}
  [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key" ] && return 0
  log=$logs/${file//\//__}.log
  if [ "$db" = "$build/windows" ]; then
    local -a extra
    read -r -a extra <<<"$windows_args"
    clang-tidy -p "$db" --quiet --warnings-as-errors='*' "${extra[@]}" "$file" >"$log" 2>/dev/null || true
  elif [ -n "$db" ]; then
    clang-tidy -p "$db" --quiet --warnings-as-errors='*' "$file" >"$log" 2>/dev/null || true
  else
    clang-tidy --quiet --warnings-as-errors='*' "$file" -- -std=c++20 -Iplatform/include -Iplatform -Itests -I. >"$log" 2>/dev/null ||
      true
  fi
  if grep -qE '(warning|error):' "$log"; then return 1; fi
  echo "$key" >"$stamp"
}
export -f check_one
export build stamps logs common commands windows_args

status=0
# The one source that must not compile (the test build.private_header) is
# not checked.
# shellcheck disable=SC2016  # "$1" belongs to the shell xargs starts
git ls-files -z '*.cpp' ':!tests/build/private_header.cpp' | xargs -0 -P "$jobs" -n 1 bash -c 'check_one "$1"' _ ||
  status=1
if [ "$status" -ne 0 ]; then
  echo "check_tidy: clang-tidy findings (clang-tidy -p $build FILE for the details):" >&2
  for log in "$logs"/*.log; do
    grep -qE '(warning|error):' "$log" || continue
    name=$(basename "$log" .log)
    echo "  ${name//__//}:" >&2
    grep -E '(warning|error):' "$log" | sed "s|^$PWD/||; s|^|    |" | sort -u >&2
  done
  exit 1
fi
