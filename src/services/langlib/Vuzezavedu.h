#pragma once
// The language library's exports, of the names and types its callers look up
// (serviceapi/LanguageLibrary.h). GB texts are code page 936 bytes (simplified
// characters), Big5 texts code page 950 bytes (traditional characters); a character
// without a counterpart becomes "?".
#include <string>

extern "C" {
std::string GBtoBIG5(const std::string& Text);
std::string BIG5toGB(const std::string& Text);
// The same conversions for texts in UTF-8, where a system's code page is UTF-8: simplified
// to traditional characters and back by the same tables, the bytes staying UTF-8; a
// malformed byte becomes "?".
std::string SimplifiedToTraditional(const std::string& Text);
std::string TraditionalToSimplified(const std::string& Text);
// The names of the character tables behind the two conversions ("s2tw.json", "tw2s.json").
const char* GetBIG5Data();
const char* GetGBData();
// The tables are read-only system data; there is no user order to save. Returns 0.
int SaveOrder();
}
