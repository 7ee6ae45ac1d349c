#pragma once
// A demo installation in a fresh folder with a small generated company and the real
// counter service, for replenishment runs that are disturbed on purpose: run in this
// process, in a child process that is killed, or through batchsvr. Every database access
// of the fixture opens its own connection and closes it again, so that no connection is
// open while a test forks.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dhqb01/DHQB01.h"
#include "demo/DemoCompany.h"
#include "demo/DemoInstallation.h"
#include "platform/text/AnsiText.h"
#include "platform/os/Files.h"
#include "platform/os/System.h"
#include "support/BatchsvrProcess.h"
#include "support/QueryRows.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

class SafetyRun : public ::testing::Test {
protected:
    // The DHQTA rows a statement of the run writes: one, or those of "values (...),(...)"
    // when the rows of a group go together; 0 for any other statement.
    static int SuggestionRowsOf(std::string_view sql) {
        if (sql.find("insert into") == std::string_view::npos || sql.find("DHQTA") == std::string_view::npos) return 0;
        int rows = 1;
        for (size_t at = sql.find("),("); at != std::string_view::npos; at = sql.find("),(", at + 1)) ++rows;
        return rows;
    }

    // The build folder, where lib/ holds the module and the counter service.
    static std::string BinaryDir() {
        const char* dir = std::getenv("ORV_BINARY_DIR");
        std::filesystem::path p =
            dir && *dir ? std::filesystem::path(dir) : std::filesystem::path(os::HostFolder()) / "..";
        return std::filesystem::absolute(p).lexically_normal().string();
    }

    void SetUp() override {
        // No window system in these processes: some of them fork.
        env_.Set("ORV_UI_BACKEND", "headless");
        env_.Set("TMPDIR", folder_.Path());
        inst_ = Install("inst");
    }

    // A demo installation in the folder's subfolder, on the embedded database or on an
    // ODBC data source; ORVANE_REGISTRY points at it from here on. adjust may change the
    // options first.
    demo::Installation Install(const std::string& subfolder, const std::string& odbcDsn = {},
                               const std::function<void(demo::InstallationOptions&)>& adjust = {}) {
        demo::InstallationOptions o;
        o.Dir = folder_.Path() + subfolder;
        o.ModuleDir = BinaryDir() + "/lib";
        o.CounterLibrary = BinaryDir() + "/lib/libcounters.so";
        o.OdbcDsn = odbcDsn;
        if (adjust) adjust(o);
        env_.Set("ORVANE_REGISTRY", folder_.Path() + subfolder + "/registry.ini");
        return demo::CreateInstallation(o);
    }

    // Sets (or, with an empty value, removes) values of the installation's alias.
    void SetAlias(const std::vector<std::pair<std::string, std::string>>& values) {
        const std::string section = std::string("[") + db::kAliasRoot + "\\" + inst_.Options.Alias + "]";
        std::vector<std::string> out;
        bool in = false;
        std::vector<std::string> lines;
        std::istringstream file(os::LoadText(inst_.RegistryFile));
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        for (const std::string& line : lines) {
            if (!line.empty() && line[0] == '[') in = text::SameText(line, section);
            bool replaced = false;
            for (const auto& [name, value] : values)
                replaced = replaced || (in && text::SameText(text::Trim(line.substr(0, line.find('='))), name));
            if (!replaced) out.push_back(line);
            if (in && line == section)
                for (const auto& [name, value] : values)
                    if (!value.empty()) out.push_back(name + "=" + value);
        }
        os::SaveLines(inst_.RegistryFile, out, "\n", os::kOwnerAndGroup);
    }

    // Fills the company with n generated items (the demo's data, its first n items).
    void Generate(int items) {
        auto company = demo::OpenDatabase(inst_, "DEMO", "dbnSafetyGenerate");
        demo::CompanyOptions co;
        co.Items = items;
        demo::GenerateCompany(*company, co, run_);
    }

    void Sql(const std::string& sql) {
        auto company = demo::OpenDatabase(inst_, "DEMO", "dbnSafetySql");
        demo::Exec(*company, sql);
    }

    // Two items of the demo's formula A*(B+C)-F-G+H that the evaluator once misread: ZNEG01
    // with a negative stock (more issued than received), ZTINY01 with stock movements that
    // cancel to a binary remainder of about 1E-17 on the embedded database. Each sells 910
    // in the period; with the demo's MI002 91 and B + C = 21 they get 210 + 137 = 347 and 210.
    void PlantQuantitiesTheEvaluatorMisread() {
        for (const char* item : {"ZNEG01", "ZTINY01"}) {
            Sql(std::string("insert into INVMB (MB001, MB004, MB017, MB032, MB036, MB109, MB148, MB149) values ('") +
                item + "', 'PCS', 'W01', 'V001', 1, 'Y', 'PCS', 'PCS')");
            Sql(std::string("insert into COPTG (TG001, TG002, TG003) values ('239', '") + item + "', '20241115')");
            Sql(std::string("insert into COPTH (TH001, TH002, TH003, TH004, TH007, TH008, TH020) values ('239', '") +
                item + "', '0001', '" + item + "', 'W01', 910, 'Y')");
        }
        Sql("insert into INVLC (LC001, LC002, LC003, LC004) values ('ZNEG01', '202411', 'W01', -137)");
        for (const char* movement : {"'20241105', 0.1, 'W01', 1", "'20241106', 0.2, 'W01', 1", "'20241107', 0.3, 'W01', -1"})
            Sql(std::string("insert into INVLA (LA001, LA004, LA005, LA009, LA011) values ('ZTINY01', ") + movement + ")");
    }

    // A statement with text values bound by position (:1, :2, ...), for values that the
    // statement's text must not carry.
    void SqlWith(const std::string& sql, const std::vector<std::string>& values) {
        auto company = demo::OpenDatabase(inst_, "DEMO", "dbnSafetySql");
        TQuery q;
        q.DatabaseName = company->DatabaseName();
        q.SQL().SetText(sql);
        for (int i = 0; i < q.ParamCount(); ++i) q.Params(i).SetAsString(values.at(static_cast<size_t>(i)));
        q.ExecSQL();
    }

    // Each row of a query on the company database as its fields joined by "|" (a null reads
    // as "<null>").
    std::vector<std::string> Rows(const std::string& sql) {
        auto company = demo::OpenDatabase(inst_, "DEMO", "dbnSafetyRows");
        return QueryRows(company->DatabaseName(), sql);
    }
    std::string Scalar(const std::string& sql) {
        auto rows = Rows(sql);
        return rows.empty() ? std::string() : rows.front();
    }

    // The suggestion rows by item: the batch's columns, and the audit stamp apart.
    static constexpr const char* kSuggestionColumns =
        "TA001,TA002,TA004,TA005,TA006,TA007,TA008,TA009,TA010,TA011,TA012,TA013,TA014,TA015,TA016,TA017,TA018,"
        "TA019,TA020,TA021,TA022,TA023,TA024,TA025";
    std::map<std::string, std::string> Suggestions() {
        std::map<std::string, std::string> byItem;
        for (const std::string& row : Rows(std::string("select TA003, ") + kSuggestionColumns + " from DHQTA")) {
            const size_t bar = row.find('|');
            EXPECT_TRUE(byItem.emplace(row.substr(0, bar), row.substr(bar + 1)).second)
                << "item twice in DHQTA: " << row.substr(0, bar);
        }
        return byItem;
    }
    std::vector<std::string> Stamps() {
        return Rows("select distinct COMPANY, CREATOR, USR_GROUP, FLAG, CREATE_DATE <> '' from DHQTA");
    }
    std::vector<std::string> RunRows() {
        return Rows("select LA001, LA002, LA003, LA004, LA005, LA006, LA008, COMPANY, CREATOR, USR_GROUP, FLAG "
                    "from DHQLA order by LA001");
    }
    std::string IntegrityCheck() { return Scalar("PRAGMA integrity_check"); }

    // A previous run's result that a failed preparation must leave as it is.
    void PlantPreviousRun() {
        Sql("delete from DHQTA");
        Sql("delete from DHQLA");
        Sql("insert into DHQTA (TA001, TA003, TA011) values ('20241031', 'PREVIOUS', 7)");
        Sql("insert into DHQLA (LA001, LA006) values ('20241031', 'A')");
    }
    bool PreviousRunIntact() {
        return Rows("select TA003, TA011 from DHQTA") == std::vector<std::string>{"PREVIOUS|7"} &&
               Rows("select LA001, LA006 from DHQLA") == std::vector<std::string>{"20241031|A"};
    }

    Variant Params(const std::string& queue = "Q0001") {
        return demo::RunParameters(queue, company_, "DS", "DEMO", "_A", run_);
    }

    // What a run in this process left behind, and the exit status batchsvr would give it.
    struct Outcome {
        bool raised = false;
        std::string error;
        std::string message;
        int commits = 0;
        int rollbacks = 0;
        std::string logFile;
        int ExitStatus() const {
            if (raised) return 2;
            return message == "Commits: " + std::to_string(commits) + " Records, RollBacks: 0 Records; " ? 0 : 1;
        }
        std::string Log() const { return os::FileExists(logFile) ? os::LoadText(logFile) : std::string(); }
    };
    Outcome RunHere(const std::string& queue = "Q0001") {
        Outcome o;
        auto batch = std::make_unique<TdmDHQB01>();
        try {
            batch->Run(Params(queue));
        } catch (const std::exception& e) {
            o.raised = true;
            o.error = e.what();
        }
        o.message = batch->RunState.ResultMessage;
        o.commits = batch->RunState.CommitCount;
        o.rollbacks = batch->RunState.RollbackCount;
        o.logFile = batch->LogFileName();
        return o;
    }

    // The arguments of "batchsvr run" for this installation's company and conditions.
    std::vector<std::string> HostRunArgs(const std::string& queue) const {
        return {"run", "DHQB01", "-q", queue, "-c", company_, "-u", "DS", "-d", "DEMO", "-l", "_A", "--conditions", "5",
                "-k", "1=" + run_.BaseDate, "-k", "2=" + run_.SalesFrom + ".." + run_.SalesTo, "-k",
                "4=" + run_.SiteCode, "-k", "5=" + run_.NeedDate};
    }
    std::string LogOf(const std::string& queue) const {
        const std::string file = inst_.LogPath + queue + "_A.htm";
        return os::FileExists(file) ? os::LoadText(file) : std::string();
    }

    TempFolder folder_{"orv-safety"};
    ScopedEnv env_;
    demo::Installation inst_;
    demo::RunConditions run_;
    std::string company_ = "DEMO";  // the run's company identifier; its database is DEMO
};
