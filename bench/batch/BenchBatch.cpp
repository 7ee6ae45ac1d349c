// The framework's cost per record: a whole run of a batch whose DoOneBatch writes one
// audited INSERT per row of its main query (RunSQL, ResolveQuery, ExecSQL), each record in
// its own transaction, with the run log on. Runs on a fresh installation in a temporary
// folder and prints records per second and the size of the run log.
//   bench_batch [records]     default: 20000
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "batch/BaseBatchSD.h"
#include "support/TestInstallation.h"

namespace {

using Clock = std::chrono::steady_clock;

class TdmBench : public TdmBatch {
public:
    using TdmBatch::TdmBatch;
    void InitBatch() override {
        TdmBatch::InitBatch();
        SetBatchID("BENCH");
    }
    void PrepareMainSQL() override {
        TdmBatch::PrepareMainSQL();
        qryMain->SQL().SetText("SELECT TA001 FROM $$TSTTA ORDER BY TA001");
    }
    void DoOneBatch() override {
        const std::string key = qryMain->FieldByName("TA001").AsString();
        RunSQL(qryOther, "INSERT INTO $$TSTTB (TB001) VALUES ('" + key + "')");
        ResolveQuery("qryOther");
        qryOther->ExecSQL();
    }
};

}  // namespace

constexpr const char* kUsage =
    "usage: bench_batch [RECORDS]\n"
    "Records per second of a whole batch run, one audited INSERT and one transaction per record.\n"
    "  RECORDS  records of the main query, more than 0 (default 20000)\n";

int main(int argc, char** argv) {
    if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const long records = argc > 1 ? std::atol(argv[1]) : 20000;
    if (records <= 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        TestInstallation inst;
        inst.AddUser("U01", "G01");
        inst.Exec("CREATE TABLE TSTTA (TA001 VARCHAR(12))");
        inst.Exec("CREATE TABLE TSTTB (TB001 VARCHAR(12), COMPANY VARCHAR(10), CREATOR VARCHAR(10), "
                  "USR_GROUP VARCHAR(10), CREATE_DATE VARCHAR(17), FLAG INTEGER)");
        inst.Exec("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " +
                  std::to_string(records) + ") INSERT INTO TSTTA SELECT printf('R%08d', x) FROM n");
        Variant params = Variant::ArrayOf({Variant("Q1"), Variant("C01"), Variant("U01"),
                                           Variant::ArrayOf({Variant(), Variant(""), Variant("")}),
                                           Variant("DEMO"), Variant("A")});
        TdmBench dm(nullptr);
        const auto start = Clock::now();
        dm.Run(params);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("%-40s %8ld records %8.3f s %10.0f records/s\n", "record loop, audited INSERT per record",
                    records, seconds, records / seconds);
        std::printf("%-40s %8ju bytes\n", "run log", static_cast<uintmax_t>(std::filesystem::file_size(
                                                         inst.LogFolder() + "Q1A.htm")));
        std::printf("%s\n", dm.RunState.ResultMessage.c_str());
        if (dm.RunState.CommitCount != records) return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_batch: %s\n", e.what());
        return 1;
    }
    return 0;
}
