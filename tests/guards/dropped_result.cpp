// Compiled by the tests that expect it to fail: a command's or a statement's result dropped
// without a word must not build.
#include "errors/cmd_error.hpp"
#include "store/db.hpp"

quorvel::CmdResult<int> command();
quorvel::store::DbResult<void> statement();

void drop() {
#ifdef DROP_STATEMENT
  statement();
#else
  command();
#endif
}
