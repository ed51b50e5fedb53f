#!/usr/bin/env bash
# Fails when a source includes a header of a layer above its own.
# Layers, lowest first: common core irc offers queue netlist app. A folder's
# ui/ sub-folder sits on its folder and may include the ui/ of lower layers;
# nothing outside a ui/ folder (but main.cpp) includes one. The library both
# programs share includes only itself, and the editor includes only it.
# usage: check_layers.sh ROOT   (ROOT holds client/ and, later, editor/)
set -euo pipefail
root=$1
layers=(common core irc offers queue netlist app)
shared='common/codepage.h common/trace.h common/cachedlinewriter.h core/stringcipher.h core/atomicfile.h netlist/netlistelement.h netlist/networklistdocument.h common/networkname.h irc/dnsresolver.h core/dnsdetect.h'

rank() {
  local i
  for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }; done
  echo -1
}

bad=0
complain() { echo "$1: includes \"$2\" — $3"; bad=1; }

if [ -d "$root/client" ]; then
  while IFS= read -r -d '' file; do
    rel=${file#"$root/client/"}
    folder=${rel%%/*}
    own=$(rank "$folder")
    [ "$own" -ge 0 ] || { echo "$file: in no layer (folders: ${layers[*]})"; bad=1; continue; }
    in_ui=0; [[ $rel == */ui/* ]] && in_ui=1
    while IFS= read -r included; do
      target=${included%%/*}
      their=$(rank "$target")
      [ "$their" -ge 0 ] || continue
      if [ "$their" -gt "$own" ]; then
        complain "$file" "$included" "$target is above $folder"
      elif [[ $included == */ui/* ]] && [ "$in_ui" -eq 0 ] && [ "$rel" != app/main.cpp ]; then
        complain "$file" "$included" "only ui/ folders include windows"
      elif [[ " $shared " == *" ${rel%.*}.h "* ]] && [[ " $shared " != *" $included "* ]]; then
        complain "$file" "$included" "the shared library stands on its own"
      fi
    done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "$file")
  done < <(find "$root/client" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
fi

if [ -d "$root/editor" ]; then
  while IFS= read -r -d '' file; do
    while IFS= read -r included; do
      target=${included%%/*}
      [ "$(rank "$target")" -ge 0 ] || continue
      [[ " $shared " == *" $included "* ]] ||
        complain "$file" "$included" "the editor uses only the shared library"
    done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "$file")
  done < <(find "$root/editor" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
fi

if ((bad)); then
  echo "layers: common → core → irc → offers → queue → netlist → app; a lower layer reaches a higher one only through a signal or an interface it owns"
  exit 1
fi
echo "every include runs down the layers"
