#include "controls/GlyphLib.h"

#include <utility>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/os/DynLib.h"
#include "platform/os/System.h"

namespace {
using GetMaxBmpIDFn = int (*)();
using LoadBmpFn = bool (*)(TBitmap*, int);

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
        const std::string name = os::MapLibraryName("RoZuzE5.dll");
        std::string errors;
        for (const std::string& path : os::LibraryCandidates(name)) {
            os::Library lib(path);
            if (!lib) {
                errors += "\n" + lib.Error();
                continue;
            }
            auto* gm = lib.Symbol<int()>("GetMaxBmpID");
            auto* lb = lib.Symbol<bool(TBitmap*, int)>("LoadBmp");
            if (!gm || !lb) {
                errors += "\n" + path + ": GetMaxBmpID or LoadBmp missing";
                continue;
            }
            lib_ = std::move(lib);
            getMax_ = gm;
            loadBmp_ = lb;
            return;
        }
        throw Exception("Cannot load the glyph library " + name + errors);
    }
    os::Library lib_;
    GetMaxBmpIDFn getMax_ = nullptr;
    LoadBmpFn loadBmp_ = nullptr;
};

TLibraryGlyphs& Library() {
    static TLibraryGlyphs lib;
    return lib;
}

TGlyphSource* replacement = nullptr;
}  // namespace

TGlyphSource& GlyphSource() { return replacement ? *replacement : Library(); }

TGlyphSource* SetGlyphSource(TGlyphSource* source) {
    TGlyphSource* old = replacement;
    replacement = source;
    return old;
}
