#!/usr/bin/env bash
# The layer check refuses every way around its rules that it is meant to see: a module above the
# store running a statement of its own (the store's statement header, SQLite's header, a call of
# the statement functions), an include of a higher module however it is written, and a file of
# the page importing from a higher area however it is loaded. Each is planted alone in a copy of
# src/ and ui/src/, which the check must then refuse by name; the untouched copy passes.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-layers-XXXXXX")
trap 'rm -rf "$work"' EXIT

copy_tree() {  # $1: where the copies of src/ and ui/src/ go
  mkdir -p "$1/ui"
  cp -r "$root/src" "$1/src"
  cp -r "$root/ui/src" "$1/ui/src"
}

check() {  # $1: the copies' folder; prints the check's complaints, returns its status
  bash "$root/scripts/check-layers.sh" "$1/src" "$1/ui/src" 2>&1 >/dev/null
}

copy_tree "$work/clean"
if ! out=$(check "$work/clean"); then
  echo "the untouched copy was refused: $out" >&2
  exit 1
fi

status=0
plant() {  # $1: a name for the case, $2: file below the copies (made when missing), $3: line to add,
           # $4: text the refusal must hold
  local copy="$work/$1"
  copy_tree "$copy"
  printf '%s\n' "$3" >>"$copy/$2"
  if out=$(check "$copy"); then
    echo "$1: not refused" >&2
    status=1
  elif [[ $out != *"$4"* ]]; then
    echo "$1: refused without naming it: $out" >&2
    status=1
  fi
}

plant statement-header src/notes/notes.cpp '#include "store/sql.hpp"' 'notes/notes.cpp'
plant sqlite-header src/exchange/folder_import.cpp '#include <sqlite3.h>' 'exchange/folder_import.cpp'
plant schema-header src/vault/vault_service.cpp '#include "store/schema.hpp"' 'vault/vault_service.cpp'
plant statement-call src/notes/notes.cpp 'void f(quorvel::store::Db& db) { sql_of(db).execute("DELETE FROM notes"); }' \
  'only store may run SQL'
plant spaced-statement-header src/notes/notes.cpp '  #  include "store/sql.hpp"' 'notes/notes.cpp'
plant relative-include src/store/db.cpp '#include "../notes/notes.hpp"' 'store may not depend on notes'
plant spaced-include src/seal/seal.cpp '#  include  "notes/notes.hpp"' 'seal may not depend on notes'
plant spaced-gtk-include src/notes/notes.cpp '# include <gtk/gtk.h>' 'only app may use GTK'
plant relative-clock src/notes/notes.cpp '#include "../common/time.hpp"' 'reached through Env'
plant include-outside-src src/notes/notes.cpp '#include "../../tests/support.hpp"' 'outside src/'
plant page-script-file ui/src/host/planted.js 'import { StatusBar } from "../components/StatusBar";' \
  'ui/src/host/planted.js:1 imports "../components/StatusBar": host may not depend on components'
plant page-template-import ui/src/host/host.ts 'export const load = () => import(`../components/StatusBar`);' \
  'host may not depend on components'
plant page-computed-import ui/src/host/host.ts 'export const load = (name: string) => import(`../components/${name}`);' \
  'ui/src/host/host.ts'
exit "$status"
