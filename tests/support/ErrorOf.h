#pragma once
// What a piece of code raises, for tests that compare messages: the message of the
// Exception it raises (of class E, or of one derived from it), or "(no error)" when it
// raises none; an exception of another class passes on and fails the test with it.
//   EXPECT_EQ(ErrorOf([&] { db::GetAliasParams("NOPE"); }), "Unknown database alias: NOPE");
//   EXPECT_EQ(ErrorOf<EDBEngineError>([&] { Exec("selec 1"); }), ...);
#include <string>

#include "platform/core/Exception.h"

inline constexpr const char* kNoError = "(no error)";

template <class E = Exception, class F>
std::string ErrorOf(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.Message();
    }
    return kNoError;
}

// The same with the exception's class first: "EVariantError: Could not convert ...".
template <class F>
std::string ClassAndErrorOf(F&& f) {
    try {
        f();
    } catch (const Exception& e) {
        return std::string(e.ClassName()) + ": " + e.Message();
    }
    return kNoError;
}
