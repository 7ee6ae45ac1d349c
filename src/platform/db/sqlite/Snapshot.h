#pragma once
// Copies of the embedded databases as one consistent state each: the engine's online
// backup, which takes a database whole even while another connection writes to it.
#include <string>
#include <utility>
#include <vector>

#include "platform/db/Driver.h"

namespace db {

// Copies the files <PATH>/<database>.db of the alias into into (a database named twice
// is copied once) and returns the alias's parameters with PATH naming into. Raises
// EDatabaseError for an alias without PATH, a name that is not plain, a database without
// its file, or a copy that fails; the copies are readable by owner and group only.
std::vector<std::pair<std::string, std::string>> SnapshotSqliteDatabases(const ConnectParams& params,
                                                                        const std::vector<std::string>& databases,
                                                                        const std::string& into);

}  // namespace db
