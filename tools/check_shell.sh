#!/usr/bin/env bash
# Runs shellcheck over every shell script of the tree (by name, *.sh, or by
# its #! line) and fails, listing the findings, when there is any. Scripts
# that source another are checked with it (.shellcheckrc).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts=()
while IFS= read -r -d '' f; do
  case "$f" in
  *.sh) scripts+=("$f") ;;
  *) head -n 1 "$f" | grep -qE '^#!.*\b(ba|da)?sh\b' && scripts+=("$f") ;;
  esac
done < <(git ls-files -z)
shellcheck -x "${scripts[@]}"
