// Copies of errors made by this library's own classes (RethrowOwnCopy). That an error of a
// library arrives intact after the library is unloaded is shown by the automation tests,
// which raise every class in a library of their own.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "platform/core/Exception.h"
#include "support/ExceptionSamples.h"

namespace {

// A class of a batch's own that the system's list does not know.
class EReplenishError : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
    const char* ClassName() const noexcept override { return "EReplenishError"; }
};

// What CallCopyingErrors lets through when raise raises; the original's address too.
template <class Raise>
std::exception_ptr CopyOf(Raise raise, const void** original = nullptr) {
    try {
        CallCopyingErrors([&] {
            try {
                raise();
            } catch (const std::exception& e) {
                if (original) *original = &e;
                throw;
            }
        });
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

TEST(RethrowOwnCopy, EveryClassOfTheListKeepsItsClassMessageAndDetails) {
    auto check = [&]<class E>(const char* name) {
        const void* original = nullptr;
        try {
            std::rethrow_exception(CopyOf([&] { throw samples::Make<E>(name); }, &original));
        } catch (const Exception& e) {
            EXPECT_NE(&e, original) << name << ": not a copy";
            EXPECT_TRUE(typeid(e) == typeid(E)) << name << " became " << e.ClassName();
            EXPECT_EQ(e.Message(), samples::MessageOf(name));
            if constexpr (std::is_same_v<E, EDBEngineError>) {
                const auto& got = dynamic_cast<const EDBEngineError&>(e);
                ASSERT_EQ(got.ErrorCount(), 2);
                EXPECT_EQ(got.Errors(0).ErrorCode, 10);
                EXPECT_EQ(got.Errors(0).NativeError, 2601);
                EXPECT_EQ(got.Errors(0).Message, "duplicate key");
                EXPECT_EQ(got.Errors(1).Message, "statement ended");
            }
            if constexpr (std::is_same_v<E, EOSError> || std::is_same_v<E, EInOutError>) {
                EXPECT_EQ(dynamic_cast<const E&>(e).ErrorCode, samples::kErrorCode);
            }
        }
    };
#define ORV_CHECK_CLASS(Name) check.template operator()<Name>(#Name);
    ORV_EXCEPTION_CLASSES(ORV_CHECK_CLASS)
#undef ORV_CHECK_CLASS
}

TEST(RethrowOwnCopy, OtherErrorsBecomeTheNearestClassOrAnException) {
    const struct {
        const char* what;
        std::exception_ptr copy;
        const char* className;
        const char* message;
    } cases[] = {
        {"a class the list does not know", CopyOf([] { throw EReplenishError("no stock table"); }), "EDatabaseError",
         "no stock table"},
        {"a standard error", CopyOf([] { throw std::runtime_error("disk gone"); }), "Exception", "disk gone"},
        {"not an exception at all", CopyOf([] { throw 42; }), "Exception",
         "An error that is not an exception of this system was raised"},
    };
    for (const auto& c : cases) {
        try {
            std::rethrow_exception(c.copy);
        } catch (const Exception& e) {
            EXPECT_STREQ(e.ClassName(), c.className) << c.what;
            EXPECT_EQ(e.Message(), c.message) << c.what;
        } catch (...) {
            ADD_FAILURE() << c.what << ": not an Exception";
        }
    }
    EXPECT_THROW(std::rethrow_exception(CopyOf([] { throw std::bad_alloc(); })), std::bad_alloc);
    // What the call returns is handed back.
    EXPECT_EQ(CallCopyingErrors([] { return std::string("ok"); }), "ok");
}

}  // namespace
