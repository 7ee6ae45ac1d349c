#pragma once
// The loadable interface of the language library "Vuzezavedu.dll" (the file Vuzezavedu.so):
// the names of its exports and their one signature, shared by the library that defines
// them and the callers that look them up, so that neither includes the other.
//
// Texts cross the boundary as std::string, so results are allocated by the one C++ runtime
// that the host, the modules and the library share. GB texts are code page 936 bytes
// (simplified characters), Big5 texts code page 950 bytes (traditional characters); a
// character without a counterpart becomes "?".
#include <string>

namespace langlib {

inline constexpr const char* kLibraryName = "Vuzezavedu.dll";

// Every conversion export has this type.
using ConvertProc = std::string (*)(const std::string& Text);

inline constexpr const char* kGBtoBIG5 = "GBtoBIG5";
inline constexpr const char* kBIG5toGB = "BIG5toGB";
// The same conversions for texts in UTF-8, where a system's code page is UTF-8: simplified
// to traditional characters and back, the bytes staying UTF-8. A library may lack them.
inline constexpr const char* kSimplifiedToTraditional = "SimplifiedToTraditional";
inline constexpr const char* kTraditionalToSimplified = "TraditionalToSimplified";

// const char* (): the names of the character tables behind the two conversions.
inline constexpr const char* kGetBIG5Data = "GetBIG5Data";
inline constexpr const char* kGetGBData = "GetGBData";
// int (): saves the user's order of characters; 0 when there is none to save.
inline constexpr const char* kSaveOrder = "SaveOrder";
using DataNameProc = const char* (*)();
using SaveOrderProc = int (*)();

}  // namespace langlib
