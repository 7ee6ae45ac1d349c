#pragma once
// Dynamic libraries (LoadLibrary / GetProcAddress / FreeLibrary over dlopen / dlsym).
// A library named "X.dll" in the system is the file "X.so".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace os {

using HMODULE = uintptr_t;  // 0 = failure; real handles are always greater than 32

HMODULE LoadLibrary(const std::string& path);      // RTLD_NOW | RTLD_LOCAL; 0 on failure
std::string LastLoadError();                        // dlerror() text of the last failure
void* GetProcAddress(HMODULE lib, const char* name);  // nullptr when missing
bool FreeLibrary(HMODULE lib);
// "Vuzezavedu.dll" -> "Vuzezavedu.so"; names without ".dll" unchanged.
std::string MapLibraryName(std::string_view systemName);
// Where a library of the suite that ships with the program is looked for, in order: the
// program's folder, the "lib" folder beside it, then the loader's own search by bare name.
// A program folder that is not absolute (its path could not be read) is left out, so the
// current directory is never searched and no planted library is loaded from there.
std::vector<std::string> LibraryCandidates(std::string_view fileName, const std::string& programFolder);
std::vector<std::string> LibraryCandidates(std::string_view fileName);  // from HostFolder()

}  // namespace os
