#pragma once
// Registers the automation servers of this build (counter service, auditor, validator)
// in a test's key store. The libraries are the ones in ${CMAKE_BINARY_DIR}/lib, found
// through ORV_BINARY_DIR, which CTest sets; a test target that uses this header adds
//   add_dependencies(<test> counters transmanager validators)
// so that they are built before it runs.
//
//   orvtest::RegisterAutomationServers(keyStorePath);          // all three
//   orvtest::RegisterAutomationServers(keyStorePath, {"CounterS.Class1"});
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvtest {

struct AutomationServer {
    const char* progID;
    const char* library;  // file name in the build's lib folder
};

inline const std::vector<AutomationServer>& AutomationServers() {
    static const std::vector<AutomationServer> servers{
        {"CounterS.Class1", "libcounters.so"},
        {"TransManager.TxnManager", "libtransmanager.so"},
        {"ValidatorS.Class1", "libvalidators.so"},
    };
    return servers;
}

// ${CMAKE_BINARY_DIR}/lib/, from the environment's ORV_BINARY_DIR, else from the macro
// ORV_TEST_BINARY_DIR when the test target defines it (for runs outside ctest).
inline std::string AutomationLibraryFolder() {
    const char* bin = std::getenv("ORV_BINARY_DIR");
#ifdef ORV_TEST_BINARY_DIR
    if (bin == nullptr || *bin == '\0') bin = ORV_TEST_BINARY_DIR;
#endif
    if (bin == nullptr || *bin == '\0')
        throw std::runtime_error("ORV_BINARY_DIR is not set: run the test through ctest");
    return std::string(bin) + "/lib/";
}

// The key store sections registering progIDs (all three when empty).
inline std::string AutomationRegistryText(const std::vector<std::string>& progIDs = {},
                                          const std::string& libraryFolder = AutomationLibraryFolder()) {
    std::string text;
    for (const auto& s : AutomationServers()) {
        bool wanted = progIDs.empty();
        for (const auto& id : progIDs) wanted = wanted || id == s.progID;
        if (!wanted) continue;
        text += std::string("[HKEY_CLASSES_ROOT\\") + s.progID + "]\n";
        text += "InprocServer=" + libraryFolder + s.library + "\n\n";
    }
    return text;
}

// Appends the sections to the key store file (created when missing).
inline void RegisterAutomationServers(const std::string& keyStorePath, const std::vector<std::string>& progIDs = {}) {
    std::ofstream out(keyStorePath, std::ios::app);
    if (!out) throw std::runtime_error("cannot write the key store " + keyStorePath);
    out << "\n" << AutomationRegistryText(progIDs);
}

}  // namespace orvtest
