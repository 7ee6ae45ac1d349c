#pragma once
// The kind of a database server, as the server profile's MainDBType names the main
// database's and the batch framework writes its SQL for it.
#include <cstdint>

// The values are the system's.
enum class TDBKind : uint8_t {
    MSSQL = 0,  // also any kind the profile names that is not one of the other two
    ORACLE = 1,
    DB2 = 2,
};
