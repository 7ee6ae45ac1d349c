// Automation objects: creation by program identifier, late-bound calls, errors, unloading.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <typeinfo>
#include <type_traits>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/automation/Automation.h"
#include "platform/automation/DispatchObject.h"
#include "support/ExceptionSamples.h"

namespace fs = std::filesystem;

namespace {

// Every test gets its own folder and key store; ORVANE_REGISTRY points at it.
class AutomationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X's in place with the name it made, so the template has to be
        // a writable array and not a pointer to a literal.
        char tmpl[] = "/tmp/orv-automation-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // Just a path at this point: the file comes into being with the first Register call, so a
        // test that registers nothing runs without a key store.
        store_ = dir_ / "registry.ini";
        const char* old = std::getenv("ORVANE_REGISTRY");
        // The text is copied because the pointer from getenv may no longer be valid after the
        // setenv below.
        if (old) oldRegistry_ = old;
        // Kept apart from the text so that TearDown can tell a variable that was unset from one
        // that was set to an empty text.
        hadRegistry_ = old != nullptr;
        setenv("ORVANE_REGISTRY", store_.c_str(), 1);
    }
    void TearDown() override {
        if (hadRegistry_) setenv("ORVANE_REGISTRY", oldRegistry_.c_str(), 1);
        else unsetenv("ORVANE_REGISTRY");
        fs::remove_all(dir_);
    }
    // Appends one section, so several calls in a test build up one store. The temporary stream
    // closes at the end of the statement, which puts the entry on disk before the test goes on to
    // create anything.
    void Register(const std::string& progID, const std::string& library) {
        std::ofstream(store_, std::ios::app) << "[HKEY_CLASSES_ROOT\\" << progID << "]\n"
                                             << "InprocServer=" << library << "\n\n";
    }
    // Looks for the bare file name, without its folder, anywhere in a line of the process's memory
    // map. Two copies under the same name in different folders would therefore count as one; the
    // unloading tests give their copies names of their own.
    static bool Mapped(const std::string& library) {
        std::ifstream maps("/proc/self/maps");
        std::string line;
        const std::string name = fs::path(library).filename();
        while (std::getline(maps, line))
            if (line.find(name) != std::string::npos) return true;
        return false;
    }
    // Turns creation into a text that can be compared. Only EOleSysError is caught, so an error of
    // another kind leaves the function and fails the test.
    static std::string CreateError(const std::string& progID) {
        try {
            CreateOleObject(progID);
        } catch (const EOleSysError& e) {
            return e.Message();
        }
        return "(created)";
    }

    fs::path dir_;
    fs::path store_;
    std::string oldRegistry_;
    bool hadRegistry_ = false;
};

TEST_F(AutomationTest, CreationFailuresSayWhatIsWrong) {
    Register("Probe.Missing", (dir_ / "libnothere.so").string());
    Register("Probe.NoFactory", NOFACTORY_LIB);
    Register("Probe.Unknown", PROBE_LIB);  // the library does not serve this identifier
    Register("Probe.Broken", PROBE_LIB);   // its factory raises
    // An entry with an empty library path is expected to give the same message as an identifier
    // with no entry at all.
    Register("Probe.Blank", "");

    struct Case { const char* progID; std::vector<std::string> parts; };
    const Case cases[] = {
        {"Nobody.Class1", {"Invalid class string"}},
        {"", {"Invalid class string"}},
        {"Probe.Blank", {"Invalid class string"}},
        {"Probe.Missing", {"libnothere.so", "Probe.Missing"}},
        {"Probe.NoFactory", {fs::path(NOFACTORY_LIB).filename(), "OrvCreateObject"}},
        {"Probe.Unknown", {fs::path(PROBE_LIB).filename(), "does not provide Probe.Unknown"}},
        {"Probe.Broken", {"Probe.Broken", "the probe cannot make this object"}},
    };
    for (const auto& c : cases) {
        const std::string msg = CreateError(c.progID);
        for (const auto& part : c.parts)
            EXPECT_NE(msg.find(part), std::string::npos) << c.progID << ": " << msg;
    }
    // The loop above accepts the text anywhere in the message; this pins the whole message, with
    // nothing added around it.
    EXPECT_EQ(CreateError("Nobody.Class1"), "Invalid class string");
}

TEST_F(AutomationTest, MissingKeyStoreMeansNothingIsRegistered) {
    EXPECT_EQ(CreateError("Probe.Echo"), "Invalid class string");
}

TEST_F(AutomationTest, CallsByNameWithArgumentsByReference) {
    Register("Probe.Echo", PROBE_LIB);
    Variant obj(CreateOleObject("probe.echo"));  // identifiers compare without regard to case
    ASSERT_EQ(obj.Type(), VarType::Dispatch);
    EXPECT_EQ(obj.AsObject()->ProgID(), "Probe.Echo");

    std::vector<Variant> args{Variant("x"), Variant(42)};
    // The method was added as "Swap", so the call also shows that names ignore case. The handler
    // exchanges the elements of the caller's own vector: {"x", 42} goes in and {42, "x"} is there
    // afterwards.
    EXPECT_TRUE(OleInvoke(obj, "SWAP", args).AsBoolean());
    EXPECT_EQ(args[0].AsInteger(), 42);
    EXPECT_EQ(args[1].AsString(), "x");

    std::vector<Variant> one{Variant(2.5)};
    EXPECT_DOUBLE_EQ(OleInvoke(obj, "Echo", one).AsDouble(), 2.5);

    std::vector<Variant> none;
    EXPECT_THROW(OleInvoke(obj, "NoSuchMethod", none), EOleError);
    EXPECT_THROW(OleInvoke(obj, "Echo", none), EOleError);  // wrong argument count
    try {
        OleInvoke(obj, "Fail", none);
        FAIL() << "Fail did not raise";
    } catch (const Exception& e) {
        // An error raised inside the library reaches the caller with its message.
        EXPECT_EQ(e.Message(), "probe failure");
    }
    EXPECT_THROW(OleInvoke(obj, "FailConvert", none), EConvertError);  // the kind is kept
}

TEST_F(AutomationTest, InvokeOnAnythingButAnObjectRaises) {
    std::vector<Variant> args;
    // An empty value, a null, a text and a number. The text has the form of a program identifier,
    // yet it must raise like the others and not be turned into an object.
    for (const Variant& v : {Variant(), Variant::Null(), Variant("CounterS.Class1"), Variant(1)})
        EXPECT_THROW(OleInvoke(v, "GetSysInfo", args), EOleError) << v.TypeName();
}

TEST_F(AutomationTest, RelativeLibraryPathIsTakenFromTheKeyStoreFolder) {
    fs::create_directories(dir_ / "lib");
    fs::copy_file(PROBE_LIB, dir_ / "lib" / "libprobecopy.so");
    Register("Probe.Echo", "lib/libprobecopy.so");
    // The entry holds "lib/libprobecopy.so" and the store lies in dir_, so the result is
    // dir_/lib/libprobecopy.so, whatever the current directory is.
    EXPECT_EQ(FindInprocServer("Probe.Echo"), (dir_ / "lib" / "libprobecopy.so").string());
    auto obj = CreateOleObject("Probe.Echo");
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj->ProgID(), "Probe.Echo");
}

TEST_F(AutomationTest, LibraryStaysLoadedWhileItsObjectsLive) {
    // A private copy, so that no other test's handle keeps it mapped.
    const fs::path lib = dir_ / "libprobelife.so";
    fs::copy_file(PROBE_LIB, lib);
    Register("Probe.Echo", lib.string());

    Variant first(CreateOleObject("Probe.Echo"));
    Variant second(CreateOleObject("Probe.Echo"));
    std::vector<Variant> none;
    // The counter is a global of the library. Reading 2 through the second object shows that both
    // objects came from one loaded copy.
    EXPECT_EQ(OleInvoke(second, "LiveObjects", none).AsInteger(), 2);
    // Assigning an empty variant gives up the reference to the first object; its destructor lowers
    // the counter from 2 to 1, which the call below reads.
    first = Variant();
    // The first object's release must not unmap the code the second one runs.
    EXPECT_TRUE(Mapped(lib.string()));
    EXPECT_EQ(OleInvoke(second, "LiveObjects", none).AsInteger(), 1);
    second = Variant();
    // With the last object gone the library must be unmapped as well, not kept for a later
    // creation.
    EXPECT_FALSE(Mapped(lib.string()));
}

TEST_F(AutomationTest, AnErrorOutlivesTheObjectThatRaisedIt) {
    // The framework empties its variant inside the handler, which may unload the library
    // while the error is still being handled.
    const fs::path lib = dir_ / "libprobeerror.so";
    fs::copy_file(PROBE_LIB, lib);
    Register("Probe.Echo", lib.string());
    Variant obj(CreateOleObject("Probe.Echo"));
    std::vector<Variant> none;
    try {
        OleInvoke(obj, "Fail", none);
        FAIL() << "Fail did not raise";
    } catch (const Exception& e) {
        obj = Variant();
        EXPECT_FALSE(Mapped(lib.string()));
        // Read after the unmapping on purpose: if the error's virtual table or text still lay in
        // the library, these calls would touch memory that is gone.
        EXPECT_STREQ(e.what(), "probe failure");
        EXPECT_STREQ(e.ClassName(), "Exception");
    }
}

// Every class of the system's errors arrives as itself, with its message and details, made
// by this program: the library that raised it is unloaded while the error is handled.
TEST_F(AutomationTest, EveryErrorClassArrivesAsItselfAfterItsLibraryIsGone) {
    const fs::path lib = dir_ / "libprobeclasses.so";
    fs::copy_file(PROBE_LIB, lib);
    Register("Probe.Echo", lib.string());
    // E appears in no parameter, so it cannot be deduced and the caller has to name it. A failed
    // ASSERT returns from this lambda alone, and the remaining classes are still checked.
    auto check = [&]<class E>(const char* name) {
        Variant obj(CreateOleObject("Probe.Echo"));
        std::vector<Variant> args{Variant(std::string(name))};
        try {
            OleInvoke(obj, "Raise", args);
            ADD_FAILURE() << name << " was not raised";
        } catch (const Exception& e) {
            // The error is an object of this program's code, not of the library's.
            Dl_info info{};
            // The first word of a polymorphic object is the pointer to its virtual table, and
            // dladdr tells which loaded file that table lies in. This comes before the release
            // below, while a table inside the library could still be found.
            ASSERT_NE(dladdr(*reinterpret_cast<void* const*>(&e), &info), 0) << name;
            EXPECT_NE(fs::path(info.dli_fname).filename(), lib.filename()) << name;
            obj = Variant();
            ASSERT_FALSE(Mapped(lib.string())) << name;
            // Compares the exact dynamic type: an error that arrived as a base class of E would be
            // caught by the handler above but fail here.
            EXPECT_TRUE(typeid(e) == typeid(E)) << name << " arrived as " << e.ClassName();
            EXPECT_STREQ(e.ClassName(), name);
            EXPECT_EQ(e.Message(), samples::MessageOf(name));
            if constexpr (std::is_same_v<E, EDBEngineError>) {
                const auto& got = dynamic_cast<const EDBEngineError&>(e);
                ASSERT_EQ(got.ErrorCount(), 2);
                EXPECT_EQ(got.Errors(0).NativeError, 2601);
                EXPECT_EQ(got.Errors(1).Message, "statement ended");
            }
            // The test is made at compile time because ErrorCode is looked up in E itself, and the
            // body must be dropped for a class without that member.
            if constexpr (std::is_same_v<E, EOSError> || std::is_same_v<E, EInOutError>) {
                EXPECT_EQ(dynamic_cast<const E&>(e).ErrorCode, samples::kErrorCode) << name;
            }
        }
    };
// The name serves twice: as the type E, and as the text that selects the sample to raise and is
// compared with ClassName(). The semicolon belongs to the macro because the list below is expanded
// without separators.
#define ORV_CHECK_CLASS(Name) check.template operator()<Name>(#Name);
    ORV_EXCEPTION_CLASSES(ORV_CHECK_CLASS)
#undef ORV_CHECK_CLASS
}

class Counting : public DispatchObject {
public:
    Counting() : DispatchObject("Test.Counting") {
        // Returns the number of arguments it was given, so a result of 1 or 3 proves that the
        // handler ran with the whole list.
        AddMethod("Range", 1, 3, [](std::vector<Variant>& a) { return Variant(static_cast<int>(a.size())); });
    }
};

TEST(DispatchObject, ChecksNamesAndArgumentCounts) {
    Counting c;
    EXPECT_TRUE(c.HasMethod("range"));
    // Both ends of the permitted range, 1 and 3; the loop further down takes the nearest counts
    // outside it, 0 and 4.
    for (size_t n : {1u, 3u}) {
        std::vector<Variant> args(n);
        EXPECT_EQ(c.Invoke("RANGE", args).AsInteger(), static_cast<int>(n));
    }
    for (size_t n : {0u, 4u}) {
        std::vector<Variant> args(n);
        try {
            c.Invoke("Range", args);
            ADD_FAILURE() << n << " arguments accepted";
        } catch (const EOleError& e) {
            EXPECT_NE(e.Message().find("1 to 3 arguments"), std::string::npos) << e.Message();
        }
    }
    std::vector<Variant> args;
    try {
        c.Invoke("Missing", args);
        ADD_FAILURE();
    } catch (const EOleError& e) {
        // The message repeats the name as the caller wrote it and adds the identifier passed to
        // the constructor.
        EXPECT_EQ(e.Message(), "Unknown name Missing of Test.Counting");
    }
}

}  // namespace
