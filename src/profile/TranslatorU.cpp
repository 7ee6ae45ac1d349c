#include "profile/TranslatorU.h"

#include <type_traits>

#include "platform/core/Exception.h"
#include "platform/os/Files.h"
#include "platform/os/System.h"
#include "services/langlib/Vuzezavedu.h"

namespace {

// The wrapper calls through pointers of exactly the library's declared types.
using LibConvertProc = decltype(&::GBtoBIG5);
static_assert(std::is_same_v<LibConvertProc, decltype(&::BIG5toGB)>);

}  // namespace

std::vector<std::string> TTranslator::LibraryCandidates() { return LibraryCandidates(os::HostFolder()); }

std::vector<std::string> TTranslator::LibraryCandidates(const std::string& ProgramFolder) {
    return os::LibraryCandidates(os::MapLibraryName(LibraryName), ProgramFolder);
}

TTranslator::TTranslator() { LoadLib(LibraryCandidates(), LibraryName); }

TTranslator::TTranslator(const std::string& LibraryPath) {
    LoadLib({os::MapLibraryName(LibraryPath)}, os::ExtractFileName(LibraryPath));
}

TTranslator::~TTranslator() {
    if (hLib_) os::FreeLibrary(hLib_);
}

void TTranslator::LoadLib(const std::vector<std::string>& candidates, const std::string& shownName) {
    static_assert(std::is_same_v<TConvertProc, LibConvertProc>);
    if (hLib_) return;
    for (const std::string& candidate : candidates) {
        // A folder candidate counts only when the file is there; one that is there but does
        // not load is the error, and trying later candidates would only hide it.
        if (candidate.find('/') != std::string::npos && !os::FileExists(candidate)) continue;
        hLib_ = os::LoadLibrary(candidate);
        break;
    }
    if (!hLib_) throw Exception("Load Library " + shownName + " Error!");
    pGBtoBIG5_ = reinterpret_cast<TConvertProc>(os::GetProcAddress(hLib_, "GBtoBIG5"));
    pBIG5toGB_ = reinterpret_cast<TConvertProc>(os::GetProcAddress(hLib_, "BIG5toGB"));
    pGetBIG5Data_ = os::GetProcAddress(hLib_, "GetBIG5Data");
    pGetGBData_ = os::GetProcAddress(hLib_, "GetGBData");
    pSaveOrder_ = os::GetProcAddress(hLib_, "SaveOrder");
    if (!pGBtoBIG5_ || !pBIG5toGB_) {
        os::FreeLibrary(hLib_);
        hLib_ = 0;
        throw Exception("Get Library Procedure Address Error!");
    }
}

std::string TTranslator::GBtoBIG5(const std::string& Text) const { return pGBtoBIG5_(Text); }

std::string TTranslator::BIG5toGB(const std::string& Text) const { return pBIG5toGB_(Text); }
