#pragma once
// A throw-away PostgreSQL server of our own, for the demo, the benchmark and the tests: a
// new cluster in a folder (initdb), reached through a Unix socket in that folder and TCP
// on 127.0.0.1 only, stopped and removed again when asked. initdb and the server refuse
// to run as root; a root process runs them as the user "postgres" (runuser), in a folder
// that user can reach: when the folder asked for lies below one it cannot enter (a home
// folder), the cluster goes into a fresh folder of that user's own home folder
// (/var/lib/postgresql/orvane-postgres-*), which a restart of the machine keeps, and the
// folder asked for becomes a link to it.
//
// Only the owner (and root) can open the socket folder; the socket trusts who reaches
// it. TCP asks for the superuser's password, which is made at random and kept in the
// server's folder, readable by its owner only.
//
// The server's folder holds data/ (the cluster), the socket, server.log and server.ini,
// which describes the server for Find().
#include <optional>
#include <string>
#include <vector>

namespace demo {

struct LocalPostgresOptions {
    std::string Dir;                 // the server's folder: made, or an empty one
    std::string Superuser = "orvane";
    int Port = 0;                    // 0: a free port
    // Load pg_stat_statements (a database that reads it needs CREATE EXTENSION).
    bool StatementStatistics = false;
    // Off: no flushes to disk at all, for servers that are thrown away after a test. On:
    // the server's own durability, except that a commit does not wait for its flush
    // (as the embedded database's WAL with synchronous NORMAL).
    bool Durable = false;
};

class LocalPostgres {
public:
    // Makes and starts a new server; raises Exception with the tool's output when it cannot.
    static LocalPostgres Start(const LocalPostgresOptions& options);
    // The server that Start left in dir (it may have stopped since), or nullopt.
    static std::optional<LocalPostgres> Find(const std::string& dir);

    // Whether the server answers on its socket.
    bool Running() const;
    // Stops the server (fast shutdown: sessions are ended) and, when asked, removes its
    // folder. Raises when pg_ctl cannot stop a server that runs.
    void Stop(bool removeFolder = true);

    // Runs SQL with psql on a database of the server as the superuser; raises with psql's
    // output when it fails. Returns what psql printed (unaligned, tuples only).
    std::string Psql(const std::string& database, const std::string& sql) const;
    // A new database for the suite's schemas: UTF8, with byte order for texts (the
    // suite's binary collation).
    void CreateDatabase(const std::string& name) const;

    // The [PostgreSQL ANSI] section of an odbcinst.ini for psqlODBC's ANSI driver, without
    // its communication log (which leaves a file per process in the temporary folder).
    static std::string OdbcDriverSection();
    // An odbc.ini section for a data source on database of this server: statement-level
    // rollback, results fetched whole (UseDeclareFetch=0), parameters put into the text by
    // the driver (one round trip per statement, none for preparing).
    std::string OdbcDataSource(const std::string& dsn, const std::string& database,
                               const std::string& protocol = "7.4-2") const;

    // Shell commands for a person: psql on a database, starting the server again (after a
    // restart of the machine, say) and stopping it.
    std::string PsqlCommand(const std::string& database) const;
    std::string StartCommand() const;
    std::string StopCommand() const;

    std::string Dir;        // as asked for (may be a link to RealDir)
    std::string RealDir;    // where the cluster is
    std::string DataDir;
    std::string SocketDir;
    std::string LogFile;
    std::string BinDir;
    std::string Superuser;
    std::string Password;
    std::string RunAs;      // "postgres" when the tools run as that user, else ""
    int Port = 0;

private:
    std::vector<std::string> AsServerUser(std::vector<std::string> argv) const;
    void WriteDescription() const;
};

// The folder of the installed server programs (initdb, pg_ctl, psql) of the newest
// PostgreSQL found; raises when there is none.
std::string PostgresBinDir();

}  // namespace demo
