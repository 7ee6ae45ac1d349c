// The controller and the module entry in the test process, with a batch class of the test's own.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "batch/BaseBatchSD.h"
#include "module/DLLBTSvrCtrller.h"
#include "moduleapi/DLLBaseSvrCtrller.h"
#include "platform/text/CodePage.h"
#include "support/TestInstallation.h"

namespace {

// The number of TdmProbe objects alive, kept by their constructor and destructor. The tests read
// it to see when the controller makes and frees its data module.
int liveProbes = 0;

class TdmProbe : public TdmBatch {
public:
    explicit TdmProbe(TComponent* owner) : TdmBatch(owner) { ++liveProbes; }
    ~TdmProbe() override { --liveProbes; }
    void InitBatch() override {
        TdmBatch::InitBatch();
        SetBatchID("PROBE");
    }
};

class ControllerTest : public ::testing::Test {
protected:
    // dmBatchClass is the class the controller makes its data module from, and it is shared by the
    // whole process. The old value is kept for TearDown, and the counter starts at zero whatever
    // an earlier test left.
    void SetUp() override {
        savedBatchClass_ = dmBatchClass;
        dmBatchClass = BatchClassOf<TdmProbe>();
        liveProbes = 0;
    }
    void TearDown() override {
        dmBatchClass = savedBatchClass_;
        // The test of the Chinese results sets the code page for the whole process, so it is set
        // back after every test.
        text::SetProcessCodePage(0);
    }
    // In order: queue, company, user, conditions, database and a last "A". The conditions hold an
    // empty element 0, no condition, the log switch "N" and an empty tail.
    static Variant Params() {
        return Variant::ArrayOf({Variant("Q1"), Variant("C01"), Variant("U01"),
                                 Variant::ArrayOf({Variant(), Variant("N"), Variant("")}), Variant("DEMO"),
                                 Variant("A")});
    }

private:
    TdmBatchClass savedBatchClass_ = nullptr;
};

TEST_F(ControllerTest, TheExportMakesTheRegisteredControllerOrNamesTheMissingClass) {
    std::unique_ptr<TDLLBaseSvrController> c(GetSvrController());
    EXPECT_NE(dynamic_cast<TDLLBTSvrCtrller*>(c.get()), nullptr);

    // The registered class is also process-wide and is put back after the catch, since later tests
    // need it.
    const TDLLSvrControllerClass saved = DLLSvrControllerClass;
    DLLSvrControllerClass = nullptr;
    try {
        // The delete frees the controller should one be returned after all.
        delete GetSvrController();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "NXR DLL Internal Error :\rNot Assign \"DLLSvrControllerClass\" varible");
    }
    DLLSvrControllerClass = saved;
}

TEST_F(ControllerTest, ExecuteWithoutBatchClassNamesIt) {
    dmBatchClass = nullptr;
    TDLLBTSvrCtrller c;
    try {
        c.Execute(Params());
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "NXR DLL Internal Error :\rNot Assign \"dmBatchClass\" varible");
    }
    // The error comes before any data module is made, so the pointer is still null.
    EXPECT_EQ(c.Batch, nullptr);
}

TEST_F(ControllerTest, ChineseResultsReachTheHostAsTheSameCharacters) {
    text::SetProcessCodePage(text::CP_GBK);
    TestInstallation inst;
    inst.AddUser("U01", "G01");
    TDLLBTSvrCtrller c;
    c.Execute(Params());
    // GB bytes inside, UTF-16 outside.
    EXPECT_EQ(c.Batch->RunState.ResultMessage.substr(0, 13), text::FromUtf8("未指定SQL命令"));
    EXPECT_EQ(c.GetResultMessage(), u"未指定SQL命令; Commits: 0 Records, RollBacks: 0 Records; ");
    EXPECT_EQ(c.GetResultCode(), u"E;-1; E;-1; ");
}

// A second Execute reuses the data module. A release frees it and brings back the answers of an
// unused controller, a second release finds nothing to free, and the next Execute makes a new one.
// The inner block ends the controller before the last count is read.
TEST_F(ControllerTest, TheControllerOwnsOneDataModuleUntilReleased) {
    TestInstallation inst;
    inst.AddUser("U01", "G01");
    {
        TDLLBTSvrCtrller c;
        c.Execute(Params());
        TdmBatch* first = c.Batch;
        c.Execute(Params());
        EXPECT_EQ(c.Batch, first);
        EXPECT_EQ(liveProbes, 1);
        c.ReleaseBatch();
        EXPECT_EQ(liveProbes, 0);
        EXPECT_EQ(c.GetResultCode(), u"-1");
        EXPECT_EQ(c.GetResultMessage(), u"Com Does not Execute!");
        c.ReleaseBatch();
        c.Execute(Params());
        EXPECT_EQ(liveProbes, 1);
    }
    EXPECT_EQ(liveProbes, 0);  // freeing the controller frees its data module
}

}  // namespace
