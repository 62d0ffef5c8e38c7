#pragma once

#include "ipc/command.hpp"

namespace quorvel::tools {

// "test_fail_saves" {fail}: while on, every write of a note row of the open vault fails with
// SQLite's full-disk text, as a full disk makes it fail; off lets writes through again. The
// switch lives in the open vault's connection and goes with it when the vault is locked. Only
// the test programs add this command.
ipc::CommandRow save_failure_switch();

}  // namespace quorvel::tools
