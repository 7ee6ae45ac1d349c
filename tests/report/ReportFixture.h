/*
 * Creates a demo installation in a temporary folder for every test, opens its database and
 * replaces the contents of the four tables it works with by the rows listed here. The rows serve
 * twice, as the source of the inserts and as the expected values in the tests, so a change to them
 * changes both sides. A test may call Fill again with another code page, then use Connect to open
 * its own connection through the profile.
 */
#pragma once
// A company database in a fresh installation with a few suggestions written by hand: texts
// that carry quotes, commas, line breaks, markup and Chinese characters, and one supplier
// without a name, so that every format has to keep them whole.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "demo/DemoInstallation.h"
#include "platform/db/DB.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "report/CompanyConnection.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

struct FixtureRow {
    std::string item, name, supplier, supplierName;
    double a, f, g, h, baseQty, orderQty, price, priceQty;
};

class ReportFixture : public ::testing::Test {
protected:
    // Declared first and so destroyed last, after company has released the database inside it.
    TempFolder folder{"orv-report"};
    ScopedEnv env;
    demo::Installation inst;
    std::unique_ptr<TDatabase> company;

    // Rows by item code, as the report orders them.
    const std::vector<FixtureRow> rows = {
        {"DR000001", "华润矿泉水 \"大瓶\", 500ml", "V001", "华润供应商1号", 12.5, 30, 0, 4, 48, 2, 10.5, 2},
        {"FR000003", "西红柿\r\n一级 & <b>粗</b>", "V001", "华润供应商1号", 0.3, 1.2, 0, 0, 0.3, 0.3, 7.25, 0.3},
        {"SN000002", "薯片</script><script>alert(1)</script>", "V002", "康源 'A' 供应商", 3, 100, 0, 0, 0, 0, 4, 0},
        {"SN000004", "坚果, \"特级\"", "", "", 1, 2, 3, 0, 20, 1, 0, 1},
    };

    void SetUp() override {
        env.Set("ORVANE_REGISTRY", "");
        env.Set("TMPDIR", folder.Path());
        demo::InstallationOptions o;
        o.Dir = folder.Path() + "inst/";
        o.ModuleDir = folder.Path();
        inst = demo::CreateInstallation(o);
        company = demo::OpenDatabase(inst, "DEMO", "dbnReportFixture");
        Fill(text::ProcessCodePage());
    }

    void Sql(const std::string& sql) { demo::Exec(*company, sql); }
    // A supplier name here holds single quotes, so texts reach the SQL through Q.
    static std::string Q(const std::string& s) { return text::QuotedStr(s); }
    static std::string N(double v) { return text::FloatToStr(v); }

    // The rows with their texts in codePage.
    void Fill(int codePage) {
        auto t = [&](const std::string& utf8) { return Q(text::FromUtf8(utf8, codePage)); };
        // Emptying the tables first lets Fill run a second time and keeps other suggestions out of
        // the counts the tests check.
        Sql("delete from DHQTA");
        Sql("delete from INVMB");
        Sql("delete from PURMA");
        Sql("delete from DHQLA");
        for (const FixtureRow& r : rows) {
            Sql("insert into INVMB (MB001, MB002, MB003, MB004, MB148, MB149) values (" + Q(r.item) + "," +
                t(r.name) + ",'spec','PCS','CTN','CTN')");
            Sql("insert into DHQTA (TA001,TA002,TA003,TA005,TA006,TA007,TA008,TA009,TA010,TA011,TA012,TA015,TA016,"
                "TA017,TA018,TA021,TA023,TA024,TA025) values ('20241130','20241130'," +
                Q(r.item) + "," + N(r.a) + ",14,3," + N(r.f) + "," + N(r.g) + "," + N(r.h) + "," + N(r.orderQty) +
                ",'20241216','20241210'," + Q(r.supplier) + "," + N(r.price) + ",'CTN','W01','CTN'," +
                N(r.priceQty) + "," + N(r.baseQty) + ")");
        }
        // The loop does not insert supplierName, so these names must equal the ones in rows. The
        // empty supplier of SN000004 has no entry here, and its name stays empty in the report.
        Sql("insert into PURMA (MA001, MA002, MA021) values ('V001'," + t("华润供应商1号") + ",'V001'), ('V002'," +
            t("康源 'A' 供应商") + ",'V002')");
        Sql("insert into DHQLA (LA001,LA002,LA003,LA004,LA005,LA006,LA008,COMPANY,CREATOR,USR_GROUP,CREATE_DATE,FLAG) "
            "values ('20241130','20241130','20240901','20241130','7'," + t("A*(B+C)-F-G+H") +
            ",'S01','DEMO','DS','HQ','20241201',1)");
    }

    report::CompanyConnection Connect() { return report::ConnectCompany("DEMO", "dbnReportTest"); }
};
