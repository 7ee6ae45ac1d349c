// The rules for the run values that reach a table prefix or the log file's name.
#include "moduleapi/RunParameters.h"

#include "platform/core/Exception.h"

// An empty name passes, because the loop finds nothing to refuse. The ranges are plain ASCII, so a
// byte of an accented or double-byte character fails whatever the locale: "ORV_01" passes, "ORV.X"
// stops at the dot.
bool IsPlainDataBaseName(const std::string& name) {
    for (unsigned char c : name) {
        const bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && c != '_') return false;
    }
    return true;
}

bool IsPlainFileNamePart(const std::string& value) {
    // A single dot is allowed, two in a row are not: "run.1" passes, "run..1" fails even without a
    // slash.
    return value.find('/') == std::string::npos && value.find('\\') == std::string::npos &&
           value.find("..") == std::string::npos && value.find('\0') == std::string::npos;
}

void CheckRunParameterValues(const std::string& queueID, const std::string& dataBaseName,
                             const std::string& logName) {
    // Empty values pass all three checks, so a parameter left blank is not refused here.
    if (!IsPlainDataBaseName(dataBaseName))
        throw Exception("Invalid DataBaseName \"" + dataBaseName +
                        "\": only letters, digits and \"_\" are allowed !!");
    if (!IsPlainFileNamePart(queueID))
        throw Exception("Invalid QueueID \"" + queueID +
                        "\": it is part of the log file name and must not hold \"/\", \"\\\" or \"..\" !!");
    if (!IsPlainFileNamePart(logName))
        throw Exception("Invalid LogName \"" + logName +
                        "\": it is part of the log file name and must not hold \"/\", \"\\\" or \"..\" !!");
}
