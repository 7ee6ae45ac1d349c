// TTranslator: the language library found, loaded and called through its exports.
#include "profile/TranslatorU.h"

#include <type_traits>

#include "platform/core/Exception.h"
#include "platform/os/Files.h"
#include "platform/os/System.h"

namespace {

// Raised by LoadLib for a missing required export and by the UTF-8 conversions for a missing
// optional one.
constexpr const char* kNoProcedure = "Get Library Procedure Address Error!";

}  // namespace

std::vector<std::string> TTranslator::LibraryCandidates() {
    return LibraryCandidates(os::CodeFolder(), os::HostFolder());
}

// Takes both folders as parameters, so the search order can be worked out for folders other than
// those of the running process.
std::vector<std::string> TTranslator::LibraryCandidates(const std::string& CodeFolder,
                                                        const std::string& ProgramFolder) {
    return os::LibraryCandidates(os::MapLibraryName(LibraryName), CodeFolder, ProgramFolder);
}

TTranslator::TTranslator() { LoadLib(LibraryCandidates(), LibraryName); }

// The one candidate is the mapped path, while the error message shows the file name without its
// folder.
TTranslator::TTranslator(const std::string& LibraryPath) {
    LoadLib({os::MapLibraryName(LibraryPath)}, os::ExtractFileName(LibraryPath));
}

TTranslator::~TTranslator() = default;

void TTranslator::LoadLib(const std::vector<std::string>& candidates, const std::string& shownName) {
    if (lib_) return;
    // A candidate without "/" skips the file test, since the dynamic loader does its own search
    // for a bare name. The loop ends at the first candidate it tries to load.
    for (const std::string& candidate : candidates) {
        // A folder candidate counts only when the file is there; one that is there but does
        // not load is the error, and trying later candidates would only hide it.
        if (candidate.find('/') != std::string::npos && !os::FileExists(candidate)) continue;
        lib_ = os::Library(candidate);
        break;
    }
    if (!lib_) throw Exception("Load Library " + shownName + " Error!");
    using Convert = std::remove_pointer_t<TConvertProc>;
    pGBtoBIG5_ = lib_.Symbol<Convert>(langlib::kGBtoBIG5);
    pBIG5toGB_ = lib_.Symbol<Convert>(langlib::kBIG5toGB);
    // Nothing checks these three addresses here; only the two conversions tested below are
    // required.
    pGetBIG5Data_ = lib_.Address(langlib::kGetBIG5Data);
    pGetGBData_ = lib_.Address(langlib::kGetGBData);
    pSaveOrder_ = lib_.Address(langlib::kSaveOrder);
    pSimpToTrad_ = lib_.Symbol<Convert>(langlib::kSimplifiedToTraditional);
    pTradToSimp_ = lib_.Symbol<Convert>(langlib::kTraditionalToSimplified);
    // The required exports are checked once, here, so that no constructed object lacks them.
    if (!pGBtoBIG5_ || !pBIG5toGB_) {
        lib_.Close();
        throw Exception(kNoProcedure);
    }
}

// Needs no null test, because LoadLib refuses a library without this export.
std::string TTranslator::GBtoBIG5(const std::string& Text) const { return pGBtoBIG5_(Text); }

std::string TTranslator::BIG5toGB(const std::string& Text) const { return pBIG5toGB_(Text); }

std::string TTranslator::SimplifiedToTraditional(const std::string& Utf8) const {
    // The export is optional, so its absence shows at the call and not at construction;
    // HasUtf8Conversions tells beforehand.
    if (!pSimpToTrad_) throw Exception(kNoProcedure);
    return pSimpToTrad_(Utf8);
}

std::string TTranslator::TraditionalToSimplified(const std::string& Utf8) const {
    if (!pTradToSimp_) throw Exception(kNoProcedure);
    return pTradToSimp_(Utf8);
}
