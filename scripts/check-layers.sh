#!/usr/bin/env bash
# Fails when a module of src/ includes a header of a module it may not depend on. Dependencies
# point one way, from the window down to the small helpers; a module missing from the table
# below is an error too, so a new folder has to take its place in the order.
set -euo pipefail
src=${1:-"$(dirname "$0")/../src"}

declare -A allowed=(
  [common]=""
  [errors]="common"
  [config]="common"
  [crdt]="common"
  [store]="common"
  [seal]="common"
  [identity]="common"
  [keychain]="common"
  [vault]="common errors store seal identity keychain"
  [notes]="common errors crdt store seal identity keychain vault"
  [ipc]="common errors crdt store seal identity keychain vault notes"
  [platform]="common errors keychain"
  [app]="common errors config ipc platform vault"
)

status=0
for dir in "$src"/*/; do
  module=$(basename "$dir")
  if [[ -z ${allowed[$module]+set} ]]; then
    echo "check-layers: src/$module has no place in the module order (scripts/check-layers.sh)" >&2
    status=1
    continue
  fi
  while IFS=: read -r file line target; do
    used=${target%%/*}
    [[ $used == "$module" ]] && continue
    if [[ " ${allowed[$module]} " != *" $used "* ]]; then
      echo "check-layers: ${file#"$src"/}:$line includes \"$target\": $module may not depend on $used" >&2
      status=1
    fi
  done < <(grep -rnoE '^#include "[a-z_]+/[^"]+"' "$dir" | sed -E 's/^([^:]+):([0-9]+):#include "([^"]+)"$/\1:\2:\3/')
done
exit "$status"
