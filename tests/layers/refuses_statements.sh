#!/usr/bin/env bash
# The layer check refuses every way a module above the store could run a statement of its own:
# the store's statement header, SQLite's header, and a call of the statement functions. Each is
# planted alone in a copy of src/, which the check must then refuse by name; the untouched copy passes.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-layers-XXXXXX")
trap 'rm -rf "$work"' EXIT

check() {  # $1: the src copy; prints the check's complaints, returns its status
  bash "$root/scripts/check-layers.sh" "$1" "$root/ui/src" 2>&1 >/dev/null
}

cp -r "$root/src" "$work/clean"
if ! out=$(check "$work/clean"); then
  echo "the untouched copy was refused: $out" >&2
  exit 1
fi

status=0
plant() {  # $1: a name for the case, $2: file below src/, $3: line to add, $4: text the refusal must hold
  local copy="$work/$1"
  cp -r "$root/src" "$copy"
  printf '%s\n' "$3" >>"$copy/$2"
  if out=$(check "$copy"); then
    echo "$1: not refused" >&2
    status=1
  elif [[ $out != *"$4"* ]]; then
    echo "$1: refused without naming it: $out" >&2
    status=1
  fi
}

plant statement-header notes/notes.cpp '#include "store/sql.hpp"' 'notes/notes.cpp'
plant sqlite-header exchange/folder_import.cpp '#include <sqlite3.h>' 'exchange/folder_import.cpp'
plant schema-header vault/vault_service.cpp '#include "store/schema.hpp"' 'vault/vault_service.cpp'
plant statement-call notes/notes.cpp 'void f(quorvel::store::Db& db) { sql_of(db).execute("DELETE FROM notes"); }' \
  'only store may run SQL'
exit "$status"
