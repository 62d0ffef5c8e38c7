#!/usr/bin/env bash
# Fails when a module of src/ includes a header of a module it may not depend on. Dependencies
# point one way, from the window down to the small helpers; a module missing from the table
# below is an error too, so a new folder has to take its place in the order. An entry may also
# name a single header ("vault/app_state.hpp"): the module may include that one and no other of
# its module. A folder inside a module's folder is a module of its own when the table names it
# ("sync/web"); the files beside such folders form the parent module, which holds what they share.
# Only the window's module may include GTK or WebKit, only the store may run SQL, and only the
# platform reads the clock or starts programs.
set -euo pipefail
# Arguments: the core's source folder and the page's (ui/src), both found beside this script
# when not given.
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
  [ipc]="common"
  [net]="common"
  [platform]="common keychain net"
  [vault]="common errors store seal identity keychain ipc"
  [notes]="common errors crdt store seal identity keychain vault ipc"
  [graph]="common errors store vault ipc notes"
  [exchange]="common errors crdt store seal vault ipc notes"
  # The pieces both kinds of synchronisation share; the web vault and the account sync know
  # nothing of each other, and the background sync drives them.
  [sync]="common"
  [sync/web]="common errors crdt store seal identity keychain vault ipc net notes exchange sync"
  [sync/cloud]="common errors crdt store seal identity keychain vault ipc net notes exchange sync"
  [sync/auto]="common errors crdt store seal identity keychain vault ipc net notes exchange sync sync/web sync/cloud"
  [commands]="common ipc vault notes graph exchange sync sync/web sync/cloud sync/auto"
  # The window holds the application state but sees no database, sealing, identity or notes code.
  [app]="common config ipc platform commands vault/app_state.hpp"
)
gui_module=app

# The module of a path below src/, into $used: "sync/web/pull.hpp" is in sync/web,
# "sync/json_write.hpp" in sync. (Set rather than printed: a subshell for each of the tree's
# includes would make the check slow.)
module_of() {
  local top=${1%%/*} rest=${1#*/}
  if [[ $rest == */* && -n ${allowed[$top/${rest%%/*}]+set} ]]; then
    used="$top/${rest%%/*}"
  else
    used="$top"
  fi
}

# The includes below a folder, as "file:line:target", however the directive is spaced.
# Arguments: the opening mark (" or <), what follows it up to the closing mark, then grep's
# options and the folder.
includes() {
  local open=$1 rest=$2
  shift 2
  grep -rnoE "^[[:space:]]*#[[:space:]]*include[[:space:]]*$open$rest" "$@" |
    sed -E 's/^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]+)[">]$/\1:\2:\3/' || true
}

# The header an include names, as a path below src/, into $target: "../notes/notes.hpp" written
# in src/exchange/ is notes/notes.hpp. Empty for a header of the includer's own folder, ".." for
# one outside src/.
include_target() {
  local file=$1 written=$2
  if [[ $written != ./* && $written != ../* ]]; then
    [[ $written == */* ]] && target=$written || target=
    return
  fi
  target=$(realpath -m --relative-to="$src" "$(dirname "$file")/$written")
  [[ $target != ../* ]] || target=..
}

# The quoted includes below a folder, as "file:line:written:target" with the target as
# include_target gives it. Arguments: grep's options and the folder.
quoted_headers() {
  local file line written target
  while IFS=: read -r file line written; do
    include_target "$file" "$written"
    echo "$file:$line:$written:$target"
  done < <(includes '"' '[^"]+"' "$@")
}

# Every module's folder, the inner ones first, each searched without the inner modules' folders.
status=0
modules=()
for dir in "$src"/*/; do
  module=$(basename "$dir")
  for inner in "$dir"*/; do
    [[ -d $inner ]] || continue
    name=$module/$(basename "$inner")
    if [[ -n ${allowed[$name]+set} ]]; then
      modules+=("$name")
    elif [[ " ${!allowed[*]} " == *" $module/"* ]]; then
      echo "check-layers: src/$name has no place in the module order (scripts/check-layers.sh)" >&2
      status=1
    fi
  done
  modules+=("$module")
done

for module in "${modules[@]}"; do
  dir=$src/$module/
  if [[ -z ${allowed[$module]+set} ]]; then
    echo "check-layers: src/$module has no place in the module order (scripts/check-layers.sh)" >&2
    status=1
    continue
  fi
  inner_dirs=()
  for inner in "$dir"*/; do
    [[ -d $inner && -n ${allowed[$module/$(basename "$inner")]+set} ]] && inner_dirs+=(--exclude-dir="$(basename "$inner")")
  done
  while IFS=: read -r file line written target; do
    if [[ $target == .. ]]; then
      echo "check-layers: ${file#"$src"/}:$line includes \"$written\", which is outside src/" >&2
      status=1
      continue
    fi
    [[ -n $target ]] || continue
    module_of "$target"
    [[ $used == "$module" ]] && continue
    if [[ " ${allowed[$module]} " != *" $used "* && " ${allowed[$module]} " != *" $target "* ]]; then
      echo "check-layers: ${file#"$src"/}:$line includes \"$written\": $module may not depend on $used" >&2
      status=1
    fi
  done < <(quoted_headers "${inner_dirs[@]}" "$dir")
  if [[ $module != "$gui_module" ]]; then
    while IFS=: read -r file line target; do
      echo "check-layers: ${file#"$src"/}:$line includes <$target>: only $gui_module may use GTK or WebKit" >&2
      status=1
    done < <(includes '<' '(gtk|gdk|webkit2|libayatana-appindicator|keybinder)[^>]*>' "${inner_dirs[@]}" "$dir")
  fi
done

# Statements are written in the store alone: every other module reaches the vault file through
# the store's named functions, so that each read and write keeps one rule for failures.
while IFS=: read -r file line call; do
  echo "check-layers: ${file#"$src"/}:$line calls $call: only store may run SQL" >&2
  status=1
done < <(grep -rnoE '(\.|->)(prepare|execute|execute_script|query_[a-z_]+)\(' --include='*.cpp' --include='*.hpp' \
           --exclude-dir=store "$src" || true)
# The connection other modules hold (store/db.hpp) offers no statements; the statements, the raw
# connection and the schema stay behind the store's own headers.
while IFS=: read -r file line written target; do
  [[ $target =~ ^store/(sql|fts_rank|schema)\.hpp$ ]] || continue
  echo "check-layers: ${file#"$src"/}:$line includes \"$written\": only store may use the connection's statements" >&2
  status=1
done < <(quoted_headers --include='*.cpp' --include='*.hpp' --exclude-dir=store "$src")
while IFS=: read -r file line target; do
  echo "check-layers: ${file#"$src"/}:$line includes <$target>: only store may use the connection's statements" >&2
  status=1
done < <(includes '<' '(sqlite3\.h|sqlcipher[^>]*)>' --include='*.cpp' --include='*.hpp' --exclude-dir=store "$src")

# The clock and the starting of programs belong to the operating system: outside the platform
# they are reached through Env, so that a test can set the time or stand in for a program.
while IFS=: read -r file line written target; do
  [[ $target =~ ^common/(time|process)\.hpp$ ]] || continue
  echo "check-layers: ${file#"$src"/}:$line includes \"$written\": the clock and programs are reached through Env" >&2
  status=1
done < <(quoted_headers --exclude-dir=platform --exclude-dir=common "$src")

# The page keeps the same one-way order between its folders.
node "$(dirname "$0")/check-page-layers.mjs" ${2:+"$2"} || status=1
exit "$status"
