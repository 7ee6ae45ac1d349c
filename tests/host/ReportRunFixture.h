#pragma once
// A generated company in a fresh demo installation, for batchsvr report and run --preview:
// DHQB01 runs on it through batchsvr itself, and a query reads any of its database files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "demo/DemoCompany.h"
#include "demo/DemoInstallation.h"
#include "support/BatchsvrProcess.h"
#include "platform/db/DB.h"
#include "platform/os/Files.h"
#include "support/QueryRows.h"
#include "support/QueryRows.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

// Condition 3 is left out so that a test can add it through extra, as the preview test does with
// DR000000..DR999999.
inline constexpr const char* kConditions = " -k 1=20241130 -k 2=20240901..20241130 -k 4=S01 -k 5=20241216";

class ReportRun : public ::testing::Test {
protected:
    TempFolder folder{"orv-report-cmd"};
    ScopedEnv env;
    demo::Installation inst;

    void SetUp() override {
        env.Set("ORVANE_REGISTRY", "");
        env.Set("TMPDIR", folder.Path());
        // The commands get this folder as TMPDIR and the test itself the one above it, so finding
        // it empty shows that a command left no snapshot.
        std::filesystem::create_directories(folder.Path() + "tmp");
        demo::InstallationOptions io;
        io.Dir = folder.Path() + "inst/";
        io.ModuleDir = ORV_DHQB01_MODULES;
        io.CounterLibrary = std::string(ORV_DHQB01_MODULES) + "libcounters.so";
        inst = demo::CreateInstallation(io);
        auto company = demo::OpenDatabase(inst, "DEMO", "dbnReportCommandFill");
        demo::CompanyOptions co;
        // Enough items for DHQTA to exceed the 100 rows that the report tests insist on.
        co.Items = 240;
        demo::GenerateCompany(*company, co);
    }

    // env: more "NAME=value" words for batchsvr's environment (a locale).
    BatchsvrResult Batchsvr(const std::string& args, const std::string& registry = "", const std::string& env = "") {
        return RunBatchsvr(folder.Path(), "ORVANE_REGISTRY='" + (registry.empty() ? inst.RegistryFile : registry) +
                                              "' TMPDIR='" + folder.Path() + "tmp' " + env,
                           args);
    }
    BatchsvrResult RunDHQB01(const std::string& extra = "") {
        return Batchsvr("run DHQB01 -q Q1 -c DEMO -u DS -d DEMO -l _DHQB01" + std::string(kConditions) + extra);
    }

    // A connection to a database file of its own, through a key store of its own.
    struct FileConnection {
        TempFolder store{"orv-report-store"};
        ScopedEnv scoped;
        TDatabase connection;
        explicit FileConnection(const std::string& file) {
            const std::string key = "Software\\NXR\\DBEngine\\Aliases\\ORVREPORTTEST";
            os::SaveText(store.Path() + "registry.ini", "[HKEY_LOCAL_MACHINE\\" + key + "]\nDRIVER=sqlite\nPATH=" +
                                                            os::ExtractFilePath(file) + "\n");
            scoped.Set("ORVANE_REGISTRY", store.Path() + "registry.ini");
            connection.SetDatabaseName("dbnReportCommandRows");
            connection.AliasName = "ORVREPORTTEST";
            connection.LoginPrompt = false;
            connection.Params.Add("DATABASE NAME=" + std::filesystem::path(file).stem().string());
            connection.Open();
        }
    };

    // Rows of a query on a database file, each row its columns joined by "|" (a null "<null>").
    static std::vector<std::string> Rows(const std::string& file, const std::string& sql) {
        FileConnection c(file);
        return QueryRows(c.connection.DatabaseName(), sql);
    }
    // A statement on a database file.
    static void Exec(const std::string& file, const std::string& sql) {
        FileConnection c(file);
        TQuery q;
        q.DatabaseName = c.connection.DatabaseName();
        q.SQL().SetText(sql);
        q.ExecSQL();
    }
    std::string CompanyFile() const { return inst.DataPath + "DEMO.db"; }
};

