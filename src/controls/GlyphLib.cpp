// The glyph buttons' pictures: the glyph library loaded on first use, or a source set instead.
#include "controls/GlyphLib.h"

#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/os/DynLib.h"
#include "platform/os/System.h"
#include "serviceapi/GlyphLibrary.h"

namespace {

// Gives the buttons their pictures through GlyphSource, which picks the replacement if one is set
// and otherwise a single library-backed source. That source runs Load before it forwards a call. A
// failed load throws and stores nothing, so the next call searches again.
class TLibraryGlyphs : public TGlyphSource {
public:
    int GetMaxBmpID() override {
        Load();
        return getMax_();
    }
    bool LoadBmp(TBitmap* bitmap, int index) override {
        Load();
        return loadBmp_(bitmap, index);
    }

private:
    void Load() {
        if (lib_) return;
        const std::string name = os::MapLibraryName(glyphlib::kLibraryName);
        std::string errors;
        for (const std::string& path : os::LibraryCandidates(name)) {
            os::Library lib(path);
            if (!lib) {
                errors += "\n" + lib.Error();
                continue;
            }
            // Both functions are looked up before a candidate is accepted. A file that lacks one
            // is noted in errors and the search goes on.
            auto* gm = lib.Symbol<std::remove_pointer_t<glyphlib::GetMaxBmpIDProc>>(glyphlib::kGetMaxBmpID);
            auto* lb = lib.Symbol<std::remove_pointer_t<glyphlib::LoadBmpProc>>(glyphlib::kLoadBmp);
            if (!gm || !lb) {
                errors += "\n" + path + ": " + glyphlib::kGetMaxBmpID + " or " + glyphlib::kLoadBmp + " missing";
                continue;
            }
            // Moving the handle into the member keeps the library loaded after the loop's local
            // ends, which the two pointers depend on.
            lib_ = std::move(lib);
            getMax_ = gm;
            loadBmp_ = lb;
            return;
        }
        throw Exception("Cannot load the glyph library " + name + errors);
    }
    os::Library lib_;
    glyphlib::GetMaxBmpIDProc getMax_ = nullptr;
    glyphlib::LoadBmpProc loadBmp_ = nullptr;
};

TLibraryGlyphs& Library() {
    static TLibraryGlyphs lib;
    return lib;
}

TGlyphSource* replacement = nullptr;
}  // namespace

TGlyphSource& GlyphSource() { return replacement ? *replacement : Library(); }

// Only the pointer is stored, so the source must outlive its use here.
TGlyphSource* SetGlyphSource(TGlyphSource* source) {
    TGlyphSource* old = replacement;
    replacement = source;
    return old;
}
