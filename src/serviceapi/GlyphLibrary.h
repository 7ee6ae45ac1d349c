#pragma once
// The loadable interface of the glyph library "RoZuzE5.dll" (the file RoZuzE5.so): the
// names of its exports and their signatures, shared by the library and the glyph buttons
// that load it. Glyphs are numbered from 1.
class TBitmap;

namespace glyphlib {

inline constexpr const char* kLibraryName = "RoZuzE5.dll";

// int (): the highest glyph number.
inline constexpr const char* kGetMaxBmpID = "GetMaxBmpID";
using GetMaxBmpIDProc = int (*)();
// bool (TBitmap*, int): fills the bitmap with a glyph; false (the bitmap untouched) when
// there is no such glyph.
inline constexpr const char* kLoadBmp = "LoadBmp";
using LoadBmpProc = bool (*)(TBitmap* Bitmap, int Index);

}  // namespace glyphlib
