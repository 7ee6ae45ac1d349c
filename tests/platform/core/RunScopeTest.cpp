// What a run keeps: read once per run on its thread, freed when the run ends, by code that
// is still there then.
#include "platform/core/RunScope.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace {

struct Text {
    std::string value;
};

// Reads "name" once per run, counting the readings.
std::shared_ptr<const Text> Read(const std::string& name, int& readings) {
    return ReadOncePerRun<Text>(name, [&] {
        ++readings;
        return std::make_shared<Text>(Text{name + " #" + std::to_string(readings)});
    });
}

TEST(ReadOncePerRun, OneReadingPerNameAndRunOnItsThread) {
    int readings = 0;
    EXPECT_EQ(Read("a", readings)->value, "a #1");  // outside a run: every time
    EXPECT_EQ(Read("a", readings)->value, "a #2");
    std::shared_ptr<const Text> kept;
    {
        const TRunScope run;
        kept = Read("a", readings);
        EXPECT_EQ(kept->value, "a #3");
        {
            const TRunScope inner;  // the same run
            EXPECT_EQ(Read("a", readings), kept);
        }
        EXPECT_EQ(Read("a", readings), kept);
        EXPECT_EQ(Read("b", readings)->value, "b #4");
        // Another type under the same name is another thing.
        EXPECT_EQ(*ReadOncePerRun<int>("a", [] { return std::make_shared<int>(7); }), 7);
        // Another thread is another run, or none.
        std::thread([&] { EXPECT_EQ(Read("a", readings)->value, "a #5"); }).join();
        // A reading that raises keeps nothing: the next one reads again.
        EXPECT_THROW(ReadOncePerRun<Text>("c", []() -> std::shared_ptr<Text> { throw std::runtime_error("no"); }),
                     std::runtime_error);
        EXPECT_EQ(Read("c", readings)->value, "c #6");
    }
    EXPECT_EQ(kept->value, "a #3");  // a holder keeps its value after the run
    const TRunScope next;
    EXPECT_EQ(Read("a", readings)->value, "a #7");
}

using KeepInRun = int (*)(int*);

// The plugin keeps an object of its own in the run and then is let go: its code frees that
// object when the run ends, so it stays loaded until then, and no longer.
TEST(ReadOncePerRun, TheLibraryThatMadeAKeptValueStaysUntilTheRunEnds) {
    int destroyed = 0;
    {
        const TRunScope run;
        void* plugin = dlopen(ORV_CORE_TEST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(plugin, nullptr) << dlerror();
        auto keep = reinterpret_cast<KeepInRun>(dlsym(plugin, "OrvKeepInRun"));
        ASSERT_NE(keep, nullptr);
        EXPECT_EQ(keep(&destroyed), 1);
        EXPECT_EQ(keep(&destroyed), 1);  // kept: not made again
        dlclose(plugin);
        void* still = dlopen(ORV_CORE_TEST_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(still, nullptr) << "unloaded while the run keeps what its code frees";
        if (still) dlclose(still);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(dlopen(ORV_CORE_TEST_PLUGIN, RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded after the run";
}

}  // namespace
