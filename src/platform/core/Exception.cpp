// The error classes, and copies of an error made by the caller's own code.
#include "platform/core/Exception.h"

#include <cxxabi.h>

#include <iterator>
#include <new>
#include <type_traits>

namespace {

// The classes are told apart by their run-time type information, which compares by name
// across libraries: an error made by another library's copy of a class is recognised as
// that class, and copied with this library's copy constructor.
template <class E>
bool Is(const Exception& e) {
    if constexpr (std::is_same_v<E, Exception>)
        return true;
    else
        return dynamic_cast<const E*>(&e) != nullptr;
}

template <class E>
[[noreturn]] void ThrowCopy(const Exception& e) {
    throw E(dynamic_cast<const E&>(e));
}

struct Kind {
    bool (*is)(const Exception&);
    void (*throwCopy)(const Exception&);
};

#define ORV_EXCEPTION_KIND(Name) Kind{&Is<Name>, &ThrowCopy<Name>},
constexpr Kind kKinds[] = {ORV_EXCEPTION_CLASSES(ORV_EXCEPTION_KIND)};
#undef ORV_EXCEPTION_KIND

[[noreturn]] void ThrowOwnCopy(const Exception& e) {
    // Each class comes after its bases, so the first match from the end is the nearest.
    for (auto k = std::rbegin(kKinds); k != std::rend(kKinds); ++k)
        if (k->is(e)) k->throwCopy(e);
    throw Exception(e.Message());  // not reached: every Exception is an Exception
}

}  // namespace

TDBFault DBFaultOf(const std::exception& e) noexcept {
    const auto* engine = dynamic_cast<const EDBEngineError*>(&e);
    return engine ? engine->Fault() : TDBFault::None;
}

void RethrowOwnCopy() {
    try {
        throw;
    } catch (abi::__forced_unwind&) {
        // A thread being cancelled must go on unwinding as it is.
        throw;
    } catch (const Exception& e) {
        ThrowOwnCopy(e);
    } catch (const std::bad_alloc&) {
        throw std::bad_alloc();
    } catch (const std::exception& e) {
        throw Exception(e.what());
    } catch (...) {
        throw Exception("An error that is not an exception of this system was raised");
    }
}
