// The machine key store: key paths, values, comments and its file.
#include "platform/os/KeyStore.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/os/Files.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

using os::KeyStore;

namespace {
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
    EXPECT_FALSE(ks.ReadString("CounterS.Class1", "InprocServer"));  // another hive
    EXPECT_TRUE(ks.KeyExists("Software\\NXR"));
    EXPECT_FALSE(ks.KeyExists("Software\\NX"));
    EXPECT_EQ(ks.SubKeys("Software\\NXR"), (std::vector<std::string>{"Orvane", "Other"}));
    auto values = ks.ReadValues("Software\\NXR\\Orvane");
    ASSERT_EQ(values.size(), 4u);  // the repeated name keeps its first value
    EXPECT_EQ(values[0], (std::pair<std::string, std::string>{"ServerPath", "/srv/orvane/"}));
    EXPECT_EQ(values[3].first, "Note");
}

TEST_F(KeyStoreTest, DefaultPathFollowsTheEnvironment) {
    ScopedEnv env;
    env.Set("ORVANE_REGISTRY", path);
    EXPECT_EQ(KeyStore::DefaultPath(), path);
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
    EXPECT_EQ(KeyStore::NormaliseKey("/Software//NXR"), "HKEY_LOCAL_MACHINE\\Software\\NXR");
    EXPECT_EQ(KeyStore::NormaliseKey("HKEY_CLASSES_ROOT\\X"), "HKEY_CLASSES_ROOT\\X");
    // Normalising a normalised name changes nothing, so a listed key is found by its name.
    for (const char* raw : {"Software\\NXR \\", "A\\ \\ \\", "X\t\\\\", " \\ Y"}) {
        const std::string once = KeyStore::NormaliseKey(raw);
        EXPECT_EQ(KeyStore::NormaliseKey(once), once) << raw;
    }
    EXPECT_EQ(KeyStore::NormaliseKey("Software\\NXR \\"), "HKEY_LOCAL_MACHINE\\Software\\NXR");
}
