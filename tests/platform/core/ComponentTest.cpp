// Components: names, owners and what an owner frees.
#include "platform/core/Component.h"

#include <gtest/gtest.h>

#include "platform/core/Exception.h"

#include <string>
#include <vector>

namespace {

// Records its own destruction and what it could see of its state at that moment.
class Probe : public TComponent {
public:
    // The log belongs to the test and must outlive the probe, whose destructor writes to it. The
    // tests declare it before their owners for that reason.
    Probe(TComponent* owner, std::string name, std::vector<std::string>* log) : TComponent(owner), log_(log) {
        SetName(std::move(name));
    }
    ~Probe() override {
        // Called before the state is recorded, so that the entry reads ":destroying" while the
        // Probe part of the object still exists.
        BeginDestroy();
        log_->push_back(Name() + (Destroying() ? ":destroying" : ":alive") +
                        (Owner() ? ":owned" : ":free"));
    }
    const char* ClassName() const noexcept override { return "TProbe"; }

private:
    std::vector<std::string>* log_;
};

}  // namespace

TEST(Component, OwnerFreesChildrenLastFirst) {
    std::vector<std::string> log;
    auto* owner = new TDataModule(nullptr);
    auto* a = new Probe(owner, "qryMain", &log);
    new Probe(owner, "qryTemp", &log);
    new Probe(a, "inner", &log);
    // Two, not three: "inner" belongs to a, and an owner counts its direct children alone.
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->Components(0), a);
    EXPECT_EQ(a->Owner(), owner);
    delete owner;
    // A component's own destructor body runs before it frees what it owns.
    EXPECT_EQ(log, (std::vector<std::string>{"qryTemp:destroying:free", "qryMain:destroying:free",
                                             "inner:destroying:free"}));
}

TEST(Component, FreedChildLeavesItsOwner) {
    std::vector<std::string> log;
    TDataModule owner;
    auto* a = new Probe(&owner, "a", &log);
    auto* b = new Probe(&owner, "b", &log);
    delete a;
    // Deleted directly, the child still has its owner while its destructor body runs, hence
    // ":owned"; children freed by their owner in the test above log ":free".
    EXPECT_EQ(log, std::vector<std::string>{"a:destroying:owned"});
    ASSERT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.Components(0), b);
    TDataModule other;
    // Inserting into a second owner takes b out of the first, so just one of them frees it at the
    // end of the test.
    other.InsertComponent(b);
    EXPECT_EQ(owner.ComponentCount(), 0);
    EXPECT_EQ(b->Owner(), &other);
    // The first list is empty by now, so even index 0 is out of range; a negative index raises the
    // same error.
    EXPECT_THROW((void)owner.Components(0), EListError);
    EXPECT_THROW((void)other.Components(-1), EListError);
}

TEST(Component, FindComponentIgnoresCaseAndClassNamesInherit) {
    std::vector<std::string> log;
    TDataModule dm;
    dm.SetName("dmBatch");
    auto* q = new Probe(&dm, "qryMain", &log);
    EXPECT_EQ(dm.FindComponent("QRYMAIN"), q);
    // A name has to match in full: the leading part of "qryMain" finds nothing, and neither does
    // an empty name.
    EXPECT_EQ(dm.FindComponent("qryMai"), nullptr);
    EXPECT_EQ(dm.FindComponent(""), nullptr);
    EXPECT_TRUE(dm.InheritsFrom("tdatamodule"));
    EXPECT_TRUE(dm.InheritsFrom("TComponent"));
    EXPECT_FALSE(dm.InheritsFrom("TQuery"));
    EXPECT_TRUE(q->InheritsFrom("TProbe"));
    EXPECT_STREQ(dm.ClassName(), "TDataModule");
}
