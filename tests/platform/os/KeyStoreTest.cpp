// The machine key store: key paths, values, comments and its file.
#include "platform/os/KeyStore.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/core/RunScope.h"
#include "platform/os/Files.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

using os::KeyStore;

namespace {
// Checks a registry-like store kept in a text file, where a section is a key path and its lines
// are the values. Lookups first bring the key path into one form, with a hive in front and single
// backslashes, and then compare without case. Sections that name the same key are merged, and the
// first of a repeated value counts. The last test covers how long a store is remembered inside a
// TRunScope.
const char kStore[] =
    "; machine key store\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\NXR\\Orvane]\r\n"
    "ServerPath = /srv/orvane/ \r\n"
    "ClientPath=/srv/orvane/client\r\n"
    "ProfileType=1\r\n"
    "Note=\"quoted; with semicolon\"\r\n"
    "serverpath=/second/\r\n"
    "\r\n"
    "[HKEY_CLASSES_ROOT\\CounterS.Class1]\r\n"
    "InprocServer=/opt/lib/libcounters.so\r\n"
    "[hkey_local_machine\\SOFTWARE\\nxr\\Other\\Deep]\r\n"
    "X=1\r\n";
}  // namespace

// Gives each test its own folder with a fresh copy of kStore, so a test may rewrite the file
// without touching the others.
class KeyStoreTest : public ::testing::Test {
protected:
    void SetUp() override { os::SaveText(path, kStore); }
    TempFolder dir;
    std::string path = dir / "registry.ini";
};

TEST_F(KeyStoreTest, LooksUpKeysWithoutCaseAndWithoutTheHive) {
    KeyStore ks(path);
    EXPECT_TRUE(ks.Exists());
    struct Case { const char* key; const char* value; const char* expected; };
    const Case cases[] = {
        {"Software\\NXR\\Orvane", "ServerPath", "/srv/orvane/"},
        {"HKEY_LOCAL_MACHINE\\Software\\NXR\\Orvane", "serverpath", "/srv/orvane/"},
        {"software\\nxr\\orvane\\", "CLIENTPATH", "/srv/orvane/client"},
        {"Software/NXR/Orvane", "ProfileType", "1"},
        {"Software\\NXR\\Orvane", "Note", "\"quoted; with semicolon\""},
        {"HKEY_CLASSES_ROOT\\CounterS.Class1", "InprocServer", "/opt/lib/libcounters.so"},
    };
    for (const Case& c : cases) EXPECT_EQ(ks.ReadString(c.key, c.value).value_or("<missing>"), c.expected) << c.key;
    EXPECT_FALSE(ks.ReadString("Software\\NXR\\Orvane", "Missing"));
    EXPECT_FALSE(ks.ReadString("Software\\NXR\\Missing", "ServerPath"));
    // A path without a hive is looked up below HKEY_LOCAL_MACHINE, so this key is not found.
    EXPECT_FALSE(ks.ReadString("CounterS.Class1", "InprocServer"));  // another hive
    // No section is written for this key itself; it exists because keys lie below it. A part of a
    // name, as in the next line, does not count.
    EXPECT_TRUE(ks.KeyExists("Software\\NXR"));
    EXPECT_FALSE(ks.KeyExists("Software\\NX"));
    // Only the direct children are listed: the section Other\Deep gives "Other". It is found
    // although its parents are written in other case.
    EXPECT_EQ(ks.SubKeys("Software\\NXR"), (std::vector<std::string>{"Orvane", "Other"}));
    auto values = ks.ReadValues("Software\\NXR\\Orvane");
    // Five value lines less the repeated serverpath leave four. The check must stop the test on
    // failure, because values[3] is read below.
    ASSERT_EQ(values.size(), 4u);  // the repeated name keeps its first value
    EXPECT_EQ(values[0], (std::pair<std::string, std::string>{"ServerPath", "/srv/orvane/"}));
    EXPECT_EQ(values[3].first, "Note");
}

TEST_F(KeyStoreTest, DefaultPathFollowsTheEnvironment) {
    ScopedEnv env;
    env.Set("ORVANE_REGISTRY", path);
    EXPECT_EQ(KeyStore::DefaultPath(), path);
    // A store made without a path opens the default one, here the file named by the variable.
    EXPECT_EQ(KeyStore().ReadString("Software\\NXR\\Orvane", "ProfileType").value_or(""), "1");
    env.Set("ORVANE_REGISTRY", "");
    EXPECT_EQ(KeyStore::DefaultPath(), "/etc/orvane/registry.ini");
    ::unsetenv("ORVANE_REGISTRY");
    EXPECT_EQ(KeyStore::DefaultPath(), "/etc/orvane/registry.ini");
}

TEST_F(KeyStoreTest, MissingFileIsAnEmptyStore) {
    KeyStore ks(dir / "none.ini");
    EXPECT_FALSE(ks.Exists());
    EXPECT_FALSE(ks.KeyExists("Software\\NXR\\Orvane"));
    EXPECT_FALSE(ks.ReadString("Software\\NXR\\Orvane", "ServerPath"));
    EXPECT_TRUE(ks.ReadValues("Software").empty());
}

TEST(KeyStoreNormalise, AddsTheHiveAndCleansSeparators) {
    EXPECT_EQ(KeyStore::NormaliseKey("Software\\NXR\\"), "HKEY_LOCAL_MACHINE\\Software\\NXR");
    // Forward slashes count as separators, a leading one is dropped and a doubled one becomes one.
    EXPECT_EQ(KeyStore::NormaliseKey("/Software//NXR"), "HKEY_LOCAL_MACHINE\\Software\\NXR");
    EXPECT_EQ(KeyStore::NormaliseKey("HKEY_CLASSES_ROOT\\X"), "HKEY_CLASSES_ROOT\\X");
    // Normalising a normalised name changes nothing, so a listed key is found by its name.
    for (const char* raw : {"Software\\NXR \\", "A\\ \\ \\", "X\t\\\\", " \\ Y"}) {
        const std::string once = KeyStore::NormaliseKey(raw);
        EXPECT_EQ(KeyStore::NormaliseKey(once), once) << raw;
    }
    EXPECT_EQ(KeyStore::NormaliseKey("Software\\NXR \\"), "HKEY_LOCAL_MACHINE\\Software\\NXR");
}

// A store of n keys below one key, each written twice (the second time in other case),
// and one key of n values: what is read from it must not depend on n.
TEST(KeyStoreSize, ALargeStoreAnswersAsASmallOne) {
    for (int n : {3, 40000}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        TempFolder dir;
        std::string text;
        // For i = 0 this writes the key K0\Leaf with Name=first, a repeated name=again and V0=0.
        for (int i = 0; i < n; ++i)
            text += "[HKEY_LOCAL_MACHINE\\Software\\Bench\\K" + std::to_string(i) + "\\Leaf]\nName=first\nname=again\nV" +
                    std::to_string(i) + "=" + std::to_string(i) + "\n";
        // Names the same keys again without the hive and in lower case, so Extra must join the
        // existing key and not open a second one.
        for (int i = 0; i < n; ++i) text += "[software\\bench\\k" + std::to_string(i) + "\\LEAF]\nExtra=" + std::to_string(i) + "\n";
        text += "[Software\\Many]\n";
        for (int i = 0; i < n; ++i) text += "V" + std::to_string(i) + "=" + std::to_string(i) + "\n";
        text += "v0=repeated\n";
        os::SaveText(dir / "registry.ini", text);

        const KeyStore ks(dir / "registry.ini");
        const std::string last = std::to_string(n - 1);
        const std::vector<std::string> keys = ks.Keys();
        // One Leaf key for each i plus Many, so 4 for n = 3. Parents without a section of their
        // own, such as Bench, are not listed here. The indexing below relies on this size.
        ASSERT_EQ(keys.size(), static_cast<size_t>(n) + 1);
        EXPECT_EQ(keys.front(), "HKEY_LOCAL_MACHINE\\Software\\Bench\\K0\\Leaf");
        EXPECT_EQ(keys[static_cast<size_t>(n) - 1], "HKEY_LOCAL_MACHINE\\Software\\Bench\\K" + last + "\\Leaf");
        EXPECT_EQ(keys.back(), "HKEY_LOCAL_MACHINE\\Software\\Many");

        const std::vector<std::string> subKeys = ks.SubKeys("software\\BENCH\\");
        ASSERT_EQ(subKeys.size(), static_cast<size_t>(n));
        EXPECT_EQ(subKeys.front(), "K0");  // the first spelling
        // The order is that of the file: sorted as text, the 40000 names would end with K9999 and
        // not K39999.
        EXPECT_EQ(subKeys.back(), "K" + last);
        EXPECT_EQ(ks.SubKeys("Software"), (std::vector<std::string>{"Bench", "Many"}));
        EXPECT_EQ(ks.SubKeys("Software\\Bench\\K" + last), (std::vector<std::string>{"Leaf"}));
        EXPECT_TRUE(ks.SubKeys("Software\\Bench\\K" + last + "\\Leaf").empty());
        // "Ben" is only the beginning of "Bench", so a match must end at a separator.
        EXPECT_TRUE(ks.SubKeys("Software\\Ben").empty());

        for (const std::string& key : std::vector<std::string>{"Software", "software\\bench", "Software\\Bench\\K" + last,
                                       "SOFTWARE\\BENCH\\K" + last + "\\LEAF", "HKEY_LOCAL_MACHINE"})
            EXPECT_TRUE(ks.KeyExists(key)) << key;
        // K followed by n is one past the last key: for n = 3 the keys are K0 to K2 and K3 is
        // missing.
        for (const std::string& key : std::vector<std::string>{"Software\\Ben", "Software\\Bench\\K" + std::to_string(n),
                                       "Software\\Bench\\K0\\Leaf\\Deeper", "HKEY_CLASSES_ROOT"})
            EXPECT_FALSE(ks.KeyExists(key)) << key;

        using Values = std::vector<std::pair<std::string, std::string>>;
        // The values of both sections in the order written. For n = 3 they are Name=first, V2=2
        // and Extra=2.
        EXPECT_EQ(ks.ReadValues("Software\\Bench\\K" + last + "\\Leaf"),
                  (Values{{"Name", "first"}, {"V" + last, last}, {"Extra", last}}));
        // The closing v0 line repeats V0 and adds no value.
        EXPECT_EQ(ks.ReadValues("Software\\Many").size(), static_cast<size_t>(n));
        EXPECT_EQ(ks.ReadString("software\\many", "v" + last).value_or("<missing>"), last);
        EXPECT_EQ(ks.ReadString("Software\\Many", "V0").value_or("<missing>"), "0");  // the first one written
        EXPECT_FALSE(ks.ReadString("Software\\Many", "V" + std::to_string(n)));
        EXPECT_FALSE(ks.ReadString("Software\\Bench", "Name"));  // a key with keys below it, but no values
    }
}

// Within a run the store is read once, so a run sees one store throughout; the next run,
// and every reading outside a run, sees the file as it is then.
TEST_F(KeyStoreTest, ARunReadsTheStoreOnce) {
    // Opens a new KeyStore on each call, so an unchanged answer within a run comes from what the
    // run keeps, not from the object.
    const auto profileType = [&] { return KeyStore(path).ReadString("Software\\NXR\\Orvane", "ProfileType").value_or(""); };
    const auto rewrite = [&](const std::string& type) {
        os::SaveText(path, "[HKEY_LOCAL_MACHINE\\Software\\NXR\\Orvane]\nProfileType=" + type + "\n");
    };
    {
        const TRunScope run;
        EXPECT_EQ(profileType(), "1");
        rewrite("2");
        EXPECT_EQ(profileType(), "1");
        EXPECT_FALSE(KeyStore(dir / "other.ini").Exists());  // another file is another store
        os::SaveText(dir / "other.ini", "[X]\n");
        // The absence of a file is remembered as well: the file now exists, but this run has
        // already found it missing.
        EXPECT_FALSE(KeyStore(dir / "other.ini").Exists());
    }
    EXPECT_EQ(profileType(), "2");
    rewrite("3");
    // Outside a run nothing is kept between two readings, so 2 is followed by 3 at once.
    EXPECT_EQ(profileType(), "3");
    const TRunScope next;
    EXPECT_EQ(profileType(), "3");
    // The absence noted in the first run ended with it, so the new run finds the file.
    EXPECT_TRUE(KeyStore(dir / "other.ini").Exists());
}
