#pragma once
// The wrapper of the language library "Vuzezavedu.dll" (the file Vuzezavedu.so): GB
// (code page 936) <-> Big5 (code page 950) conversion of texts, and where the library has
// them, the same conversions for UTF-8 texts (simplified <-> traditional characters), which
// a system whose code page is UTF-8 needs.
//
// The library is looked for, in this order, in the folder of the module this code is part
// of (a batch module's own folder, or the program's), in the library folders beside it
// (../lib/orvane/ of an installation, ../lib/ of the build tree), then in the running
// program's folder and the same two beside it, and then by name through the dynamic
// loader's own search (LD_LIBRARY_PATH, the loader cache). A relative folder or the
// current directory is never tried.
#include <string>
#include <vector>

#include "platform/os/DynLib.h"
#include "serviceapi/LanguageLibrary.h"

class TTranslator {
public:
    // Searches the folders above; raises Exception "Load Library Vuzezavedu.dll Error!"
    // when the library cannot be loaded and "Get Library Procedure Address Error!" when
    // it lacks GBtoBIG5 or BIG5toGB (the library is released then).
    TTranslator();
    // Loads exactly this file instead of searching ("X.dll" stands for the file "X.so").
    explicit TTranslator(const std::string& LibraryPath);
    ~TTranslator();
    TTranslator(const TTranslator&) = delete;
    TTranslator& operator=(const TTranslator&) = delete;

    std::string GBtoBIG5(const std::string& Text) const;
    std::string BIG5toGB(const std::string& Text) const;
    // The exports "SimplifiedToTraditional" and "TraditionalToSimplified", which a library
    // may lack; calling a missing one raises "Get Library Procedure Address Error!".
    bool HasUtf8Conversions() const noexcept { return pSimpToTrad_ && pTradToSimp_; }
    std::string SimplifiedToTraditional(const std::string& Utf8) const;
    std::string TraditionalToSimplified(const std::string& Utf8) const;

    // The file names tried by the searching constructor, in order.
    static std::vector<std::string> LibraryCandidates();
    // The same for code in CodeFolder of a program in ProgramFolder. A folder that is not
    // absolute (its path could not be read) is left out: it would stand for the current
    // directory.
    static std::vector<std::string> LibraryCandidates(const std::string& CodeFolder,
                                                      const std::string& ProgramFolder);
    static constexpr const char* LibraryName = langlib::kLibraryName;

private:
    using TConvertProc = langlib::ConvertProc;
    void LoadLib(const std::vector<std::string>& candidates, const std::string& shownName);

    os::Library lib_;
    TConvertProc pGBtoBIG5_ = nullptr;
    TConvertProc pBIG5toGB_ = nullptr;
    void* pGetBIG5Data_ = nullptr;
    void* pGetGBData_ = nullptr;
    void* pSaveOrder_ = nullptr;
    TConvertProc pSimpToTrad_ = nullptr;
    TConvertProc pTradToSimp_ = nullptr;
};
