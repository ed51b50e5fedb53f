#!/usr/bin/env bash
# Fails when a source outside a ui/ folder includes a QtWidgets header.
# usage: check_engine_includes.sh QTWIDGETS_HEADER_DIR SOURCE_ROOT...
set -euo pipefail
widgets_dir=$1; shift
[ -d "$widgets_dir" ] || { echo "no QtWidgets header folder at $widgets_dir"; exit 2; }

# Every header name QtWidgets ships, as a grep pattern of whole include names.
names=$(find "$widgets_dir" -maxdepth 1 -type f -printf '%f\n' | sed 's/[.]/\\./g' | paste -sd'|')
pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"](QtWidgets/[^>\"]*|(${names}))[>\"]"

bad=0
for root in "$@"; do
  while IFS= read -r -d '' file; do
    if hits=$(grep -nE "$pattern" "$file"); then
      while IFS= read -r hit; do echo "$file:$hit"; done <<<"$hits"
      bad=1
    fi
  done < <(find "$root" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \) -not -path '*/ui/*' -print0)
done

if ((bad)); then
  echo "engine sources must not include QtWidgets headers (move the code into a ui/ folder)"
  exit 1
fi
echo "engine sources include no QtWidgets header"
