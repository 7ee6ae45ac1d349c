#pragma once
// One error of each class of the system's list (ORV_EXCEPTION_CLASSES), made the same way
// wherever it is made: in a library that raises it and in the test that checks what
// arrives.
#include <string>
#include <type_traits>

#include "platform/core/Exception.h"

namespace samples {

inline constexpr int kErrorCode = 1234;

inline std::string MessageOf(const char* className) { return std::string("a ") + className + " with its text"; }

// The database engine's error carries two entries; the OS and I/O errors their number.
template <class E>
E Make(const char* className) {
    if constexpr (std::is_same_v<E, EDBEngineError>)
        return E(MessageOf(className), {{10, 2601, "duplicate key"}, {20, 0, "statement ended"}});
    else if constexpr (std::is_constructible_v<E, std::string, int>)
        return E(MessageOf(className), kErrorCode);
    else
        return E(MessageOf(className));
}

// Raises the sample of the class named className; false when the list has no such class.
inline bool Raise(const std::string& className) {
#define ORV_RAISE_SAMPLE(Name) \
    if (className == #Name) throw Make<Name>(#Name);
    ORV_EXCEPTION_CLASSES(ORV_RAISE_SAMPLE)
#undef ORV_RAISE_SAMPLE
    return false;
}

}  // namespace samples
