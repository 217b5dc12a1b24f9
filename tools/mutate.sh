#!/usr/bin/env bash
# make mutate: does the suite notice when the application is wrong? Makes
# single-fault changes to shell/, view/ and texture/ (tools/mutate.py says
# which: every number, comparison, string and call statement, and every two
# neighbouring calls swapped), and tries each one alone in a scratch copy of
# the tree: rebuilt incrementally, then the tests that can see the
# application, until one fails. Prints every change that no test caught,
# and last the line "N caught, M not caught".
#
#   tools/mutate.sh [--all] [--in-process] [TEXT]
#
# TEXT tries only the changes whose name holds it (a file, a routine, ...).
# --in-process runs only the first part of the suite (below): a quick look
# for gaps, whose survivors the rest of the suite may still catch.
# The changes that tools/mutate.explained explains (a comment there says
# why no user or caller could tell them apart from the program as it is)
# are not tried; --all tries them too.
#
# The suite, in the order it runs, each part only if the one before passed:
#   1. the application in-process (test_app, test_app_nogl: label app);
#   2. the built program under Xvfb (label e2e: every scenario that starts it,
#      so not e2e.install and e2e.samples);
#   3. the Windows build under Wine (label windows; skips without MinGW-w64
#      or Wine).
# Left out: the platform layer's own tests, which never run the application;
# fuzzing, endurance and the sanitizer builds; and the checks of the
# installation and the package, which look at files and not at behaviour.
#
# The copy lives in build/mutate/ (MUTATE_DIR), built without optimisation
# for speed and kept for the next run. JOBS (default 2) is handed to the
# build and to ctest.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=${MUTATE_DIR:-$root/build/mutate}
tree=$work/tree
bld=$work/build
changes=$work/changes
explained_list=$root/tools/mutate.explained
jobs=${JOBS:-2}
gen=(python3 "$root/tools/mutate.py")

all=0 in_process=0 pattern=""
while [ $# -gt 0 ]; do
  case $1 in
    --all) all=1 ;;
    --in-process) in_process=1 ;;
    -h | --help) sed -n '2,/^set /{/^set /d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    -*) echo "mutate: unknown option $1" >&2; exit 2 ;;
    *) pattern=$1 ;;
  esac
  shift
done

say() { printf '%s\n' "$*"; }
die() { printf 'mutate: %s\n' "$*" >&2; exit 2; }
started=$(date +%s)
elapsed() { local s=$(($(date +%s) - started)); printf '%dm%02ds' $((s / 60)) $((s % 60)); }

# The copy: every file of the tree but build/ and .git, rewritten only where
# it differs, so that the build after it stays incremental.
sync_tree() {
  mkdir -p "$tree"
  local f
  (cd "$root" && find . \( -path ./build -o -path ./.git \) -prune -o -type f -print) | sort >"$work/files.new"
  (cd "$tree" && find . \( -path ./build -o -path ./.git \) -prune -o -type f -print) | sort >"$work/files.old"
  comm -13 "$work/files.new" "$work/files.old" | while IFS= read -r f; do rm -f "$tree/$f"; done
  while IFS= read -r f; do
    if ! cmp -s "$root/$f" "$tree/$f"; then
      mkdir -p "$(dirname "$tree/$f")"
      cp "$root/$f" "$tree/$f"
    fi
  done <"$work/files.new"
  # The pristine application, which each change is made from and restored to.
  rm -rf "$work/pristine"
  mkdir -p "$work/pristine"
  (cd "$tree" && cp -r shell view texture "$work/pristine/")
}

build() {
  cmake --build "$bld" -j "$jobs" --target "$@" >"$work/build.log" 2>&1
}

# The parts of the suite.
gtest() {
  QT_QPA_PLATFORM=offscreen timeout -k 5 "${MUTATE_TIMEOUT:-30}" "$bld/bin/$1" \
    --gtest_filter="$2" --gtest_fail_fast --gtest_brief=1
}
e2e() {
  ctest --test-dir "$bld" -L '^e2e$' -E '^e2e\.(install|samples)$' -j "$jobs" --stop-on-failure \
    --timeout 120 --output-on-failure
}
windows() {
  ctest --test-dir "$bld" -L '^windows$' --timeout 300 --output-on-failure
}
# The first test that failed in the log, or how the program ended.
first_failure() {
  local status=$1 test
  test=$(grep -m1 -o '^\[  FAILED  \] [A-Za-z0-9_./]*' "$work/suite.log" | sed 's/.*\] //')
  if [ -n "$test" ]; then echo "$test"
  elif [ "$status" = 124 ]; then echo "timed out"
  else echo "ended with $status"; fi
}
failed_tests() {
  sed 's/^[0-9]*://' "$bld/Testing/Temporary/LastTestsFailed.log" 2>/dev/null | tr '\n' ' ' | sed 's/ $//'
}

# The suite; 0 when every part passes. Its log goes to $work/suite.log, what
# failed into $failed_in, and the tests that failed once but not again into
# $flaked. Each part's output is in braces, so that the shell's word of a
# crash goes to the log too.
#
# The in-process tests but one run on a clock the test moves by hand: a
# failure there is the change's. The whole program on the Qt backend, the
# end-to-end scenarios and Wine run on the real clock, so a failure of
# theirs counts only if the part fails again when run a second time. The
# Qt backend's test comes last of the in-process ones: it waits for ticks in
# real time, so it is the slowest to fail.
failed_in="" flaked=""
suite() {
  local log=$work/suite.log failed
  : >"$log"
  failed_in="" flaked=""
  local run status
  for run in "test_app -DesktopTest.*" "test_app_nogl *"; do
    { gtest "${run% *}" "${run#* }"; } >>"$log" 2>&1 && continue
    status=$?
    failed_in="${run% *} ($(first_failure $status))"
    return 1
  done
  if ! { gtest test_app 'DesktopTest.*'; } >>"$log" 2>&1; then
    { gtest test_app 'DesktopTest.*'; } >>"$log" 2>&1 || { failed_in="test_app ($(first_failure $?))"; return 1; }
    flaked=DesktopTest
  fi
  [ $in_process = 1 ] && return 0
  local part
  for part in e2e windows; do
    if ! { $part; } >>"$log" 2>&1; then
      failed=$(failed_tests)
      { $part; } >>"$log" 2>&1 || { failed_in="$part ($failed)"; return 1; }
      flaked="${flaked:+$flaked }$failed"
    fi
  done
  return 0
}

command -v python3 >/dev/null || die "python3 is needed (tools/deps.sh mutate)"
mkdir -p "$work"
say "mutate: copying the tree to $tree"
sync_tree

# The copy's build: no optimisation and the gold linker, so that a change
# rebuilds in about a second.
if [ ! -f "$bld/build.ninja" ]; then
  say "mutate: configuring $bld"
  cmake -S "$tree" -B "$bld" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_C_FLAGS=-O0 -DCMAKE_CXX_FLAGS=-O0 \
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=gold -DLUMETTE_BENCH=OFF >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; die "cannot configure the copy"; }
fi
targets=(test_app test_app_nogl lumette)
say "mutate: building the copy ($(elapsed))"
build "${targets[@]}" samples xdnd_drag || { tail -40 "$work/build.log" >&2; die "the copy does not build"; }
say "mutate: the suite on the program as it is ($(elapsed))"
if ! suite; then
  tail -60 "$work/suite.log" >&2
  die "the suite fails on the program as it is ($failed_in): nothing to learn from changes"
fi

rm -rf "$changes"
"${gen[@]}" generate "$work/pristine" "$changes" || die "cannot generate the changes"
declare -A is_explained=()
explanations=$("${gen[@]}" explained "$work/pristine" "$explained_list" 2>"$work/explained.log")
[ -s "$work/explained.log" ] && sed 's/^/mutate: /' "$work/explained.log" >&2
while IFS= read -r name; do
  [ -n "$name" ] && is_explained[$name]=1
done <<<"$explanations"

total=$(wc -l <"$changes/list.tsv")
say "mutate: $total changes made from the source ($(elapsed))"

caught=0 not_caught=0 explained=0 unbuilt=0 tried=0 stale=0
current=""
results=$work/results.tsv
logs=$work/logs
: >"$results"
rm -rf "$logs"
mkdir -p "$logs"
while IFS=$'\t' read -r n rel name; do
  [ -n "$pattern" ] && [[ $name != *"$pattern"* ]] && continue
  if [ -n "${is_explained[$name]+x}" ] && [ $all = 0 ]; then
    explained=$((explained + 1))
    printf 'explained\t%s\t%s\n' "$n" "$name" >>"$results"
    continue
  fi
  if [ -n "$current" ] && [ "$current" != "$rel" ]; then
    cp "$work/pristine/$current" "$tree/$current"
  fi
  current=$rel
  cp "$changes/$n" "$tree/$rel"
  tried=$((tried + 1))
  flaked=""
  if ! build "${targets[@]}"; then
    verdict="caught by the build"
    unbuilt=$((unbuilt + 1))
    cp "$work/build.log" "$logs/$n.log"
  elif ! suite; then
    verdict="caught by $failed_in"
  else
    verdict="not caught"
  fi
  [ -f "$work/suite.log" ] && [ "$verdict" != "caught by the build" ] && cp "$work/suite.log" "$logs/$n.log"
  [ -n "$flaked" ] && say "mutate: $flaked failed once, then passed, with: $name"
  printf '%s\t%s\t%s\n' "$verdict" "$n" "$name" >>"$results"
  if [ "$verdict" = "not caught" ]; then
    if [ -n "${is_explained[$name]+x}" ]; then
      explained=$((explained + 1))
    else
      not_caught=$((not_caught + 1))
      say "not caught: $name"
    fi
  else
    caught=$((caught + 1))
    if [ -n "${is_explained[$name]+x}" ]; then
      stale=$((stale + 1))
      say "caught, but explained as making no difference: $name"
    fi
  fi
  if [ $((tried % 50)) = 0 ]; then
    say "mutate: $tried tried, $not_caught not caught so far ($(elapsed))"
  fi
done <"$changes/list.tsv"
[ -n "$current" ] && cp "$work/pristine/$current" "$tree/$current"

say "mutate: $tried changes tried in $(elapsed); results in $results, each one's log in $logs/"
[ $unbuilt -gt 0 ] && say "$unbuilt of the caught changes did not build"
[ $stale -gt 0 ] && say "$stale explained changes were caught: their explanations are out of date"
say "$explained not caught but explained in tools/mutate.explained"
say "$caught caught, $not_caught not caught"
[ $not_caught = 0 ]
