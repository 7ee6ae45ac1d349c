// The batch's database load on the embedded driver: one parameterised INSERT per item,
// each in its own transaction, and result sets fetched whole and read by field name.
// Runs in a fresh temporary folder with its own key store; prints rows per second.
//   bench_db [rows] [synchronous]     defaults: 100000 NORMAL
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/db/DB.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The rate divides by the elapsed seconds, so the caller must pass the count of rows that the
// timed stretch really handled; the two fetch figures pass the count read back, not the count
// asked for.
void Report(const char* what, long rows, double seconds) {
    std::printf("%-44s %8ld rows %8.3f s %12.0f rows/s\n", what, rows, seconds, rows / seconds);
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_db [ROWS] [SYNCHRONOUS]\n"
    "Rows per second of single-row transactions and of fetching, on the embedded driver.\n"
    "  ROWS         rows to insert and fetch, more than 0 (default 100000)\n"
    "  SYNCHRONOUS  OFF, NORMAL, FULL or EXTRA (default NORMAL)\n";

int main(int argc, char** argv) {
    if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Text that does not begin with a number gives 0 here and so ends in the usage message with
    // exit code 2.
    const long rows = argc > 1 ? std::atol(argv[1]) : 100000;
    const std::string synchronous = argc > 2 ? argv[2] : "NORMAL";
    if (rows <= 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // mkdtemp writes the folder's final name over the six X characters, so this has to be a
    // writable array, not a pointer to a literal.
    char tmpl[] = "/tmp/orv-bench-db-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = tmpl;
    {
        // The inner block closes the stream, which puts the whole key store on disk before the
        // alias is looked up in it.
        std::ofstream ks(dir + "/registry.ini");
        ks << "[HKEY_LOCAL_MACHINE\\Software\\NXR\\DBEngine\\Aliases\\BENCH]\nDRIVER=sqlite\nPATH=" << dir
           << "\nDATABASE NAME=DEMO\nCREATE=TRUE\nSYNCHRONOUS=" << synchronous << "\n";
    }
    setenv("ORVANE_REGISTRY", (dir + "/registry.ini").c_str(), 1);
    // Failures inside the try set rc instead of returning, so that the folder is removed on every
    // path from here on.
    int rc = 0;
    try {
        TDatabase db;
        db.SetDatabaseName("dbnBench");
        db.AliasName = "BENCH";
        db.LoginPrompt = false;
        db.Open();
        TQuery ddl;
        ddl.DatabaseName = "dbnBench";
        ddl.SQL().SetText(
            "create table DHQTA (TA003 TEXT, TA011 REAL, TA017 REAL, TA021 TEXT, TA025 REAL, FLAG INTEGER)");
        ddl.ExecSQL();

        // One query object serves all rows: its text is set once and the loop changes only the
        // parameters.
        TQuery ins;
        ins.DatabaseName = "dbnBench";
        ins.SQL().SetText(" insert into DEMO..DHQTA (TA003,TA011,TA017,TA021,TA025,FLAG) \r\n"
                          " select :item,:qty,:price,:wh,:base,1");
        std::printf("sqlite driver, synchronous=%s, WAL journal, folder %s\n", synchronous.c_str(), dir.c_str());
        auto t0 = Clock::now();
        for (long i = 0; i < rows; ++i) {
            // StartTransaction and Commit lie inside the timed loop, so the cost of a commit per
            // row, which the synchronous setting governs, is part of the figure.
            db.StartTransaction();
            ins.ParamByName("item").SetAsString("ITEM" + std::to_string(i));
            ins.ParamByName("qty").SetAsFloat(i * 0.5);
            ins.ParamByName("price").SetAsFloat(12.25);
            ins.ParamByName("wh").SetAsString("W1");
            ins.ParamByName("base").SetAsFloat(static_cast<double>(i % 97));
            ins.ExecSQL();
            db.Commit();
        }
        Report("single-row transactions (1 INSERT each)", rows, Seconds(t0));

        TQuery q;
        q.DatabaseName = "dbnBench";
        q.SQL().SetText("select * from DEMO..DHQTA");
        t0 = Clock::now();
        q.Open();
        const long fetched = q.RecordCount();
        Report("fetch-all (Open, 6 columns)", fetched, Seconds(t0));

        t0 = Clock::now();
        double sum = 0;
        for (q.First(); !q.Eof(); q.Next())
            sum += q.FieldByName("TA011").AsFloat() + q.FieldByName("TA025").AsFloat() +
                   q.FieldByName("FLAG").AsInteger();
        Report("walk fetched rows, 3 numbers by name", fetched, Seconds(t0));
        q.Close();
        // FLAG is 1 in each row, so the sum is above 0 even for a single row, whose TA011 and
        // TA025 are both 0 (0 + 0 + 1 = 1). A sum of 0 therefore means that the values were not
        // read.
        if (fetched != rows || sum <= 0) {
            std::fprintf(stderr, "unexpected result: %ld rows\n", fetched);
            rc = 1;
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s: %s\n", e.ClassName(), e.Message().c_str());
        rc = 1;
    }
    // The queries and the database went out of scope with the try block, so the folder is deleted
    // after them. With the error code overload a failed deletion neither throws nor changes the
    // exit code.
    std::error_code ec;
    fs::remove_all(dir, ec);
    return rc;
}
