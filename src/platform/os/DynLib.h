#pragma once
// Dynamic libraries (LoadLibrary / GetProcAddress / FreeLibrary over dlopen / dlsym).
// A library named "X.dll" in the system is the file "X.so".
#include <cstdint>
#include <string>
#include <string_view>

namespace os {

using HMODULE = uintptr_t;  // 0 = failure; real handles are always greater than 32

HMODULE LoadLibrary(const std::string& path);      // RTLD_NOW | RTLD_LOCAL; 0 on failure
std::string LastLoadError();                        // dlerror() text of the last failure
void* GetProcAddress(HMODULE lib, const char* name);  // nullptr when missing
bool FreeLibrary(HMODULE lib);
// "Vuzezavedu.dll" -> "Vuzezavedu.so"; names without ".dll" unchanged.
std::string MapLibraryName(std::string_view windowsName);

}  // namespace os
