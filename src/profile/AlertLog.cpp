// The daily alert log, and the error report text written to it.
#include "profile/AlertLog.h"

#include <cxxabi.h>
#include <fmt/printf.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/core/Exception.h"
#include "platform/os/Files.h"
#include "platform/os/KeyStore.h"
#include "platform/os/System.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "platform/text/DateTime.h"

namespace {

constexpr const char* kFallbackBase = "/tmp/";

bool HasVisibleText(const std::string& s) { return !text::Trim(s).empty(); }

std::string ClassNameOf(const std::exception& e) {
    if (auto* ours = dynamic_cast<const Exception*>(&e)) return ours->ClassName();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? name.get() : typeid(e).name();
}

std::string AlertLogFileIn(const std::string& folder, TDateTime when) {
    return os::JoinPath(folder, "Alert_ZOPALGenerator_" + text::FormatYYYYMMDD(when) + ".log");
}

bool WriteLineIn(const std::string& folder, const std::string& line, TDateTime when) {
    if (!os::ForceDirectories(folder)) return false;
    // CR LF as in the files the suite's other tools write and read. The log names
    // databases, users and statements: it is for the service and its group.
    os::AppendText(AlertLogFileIn(folder, when), "[" + text::DateTimeToStr(when) + "] " + line + "\r\n",
                   os::kOwnerAndGroup);
    return true;
}

}  // namespace

std::string GetLogBaseFolder() {
    try {
        os::KeyStore store;
        std::string base = store.ReadString(kOrvaneKey, "ClientPath").value_or("");
        if (base.empty()) base = store.ReadString(kOrvaneKey, "ServerPath").value_or("");
        return base.empty() ? os::TempFolder() : base;
    } catch (...) {
        return kFallbackBase;
    }
}

std::string GetAlertLogFolder() { return os::JoinPath(GetLogBaseFolder(), "Log"); }

std::string GetAlertLogFileName(TDateTime When) { return AlertLogFileIn(GetAlertLogFolder(), When); }

bool WriteAlertLogAt(const std::string& Text, TDateTime When) {
    try {
        return WriteLineIn(GetAlertLogFolder(), Text, When);
    } catch (...) {
        return false;
    }
}

bool WriteAlertLog(const std::string& Text) {
    TDateTime now;
    try {
        now = os::Now();
    } catch (...) {
        return false;
    }
    return WriteAlertLogAt(Text, now);
}

bool WriteAlertLogLines(const std::vector<std::string>& Lines) {
    try {
        const TDateTime now = os::Now();
        const std::string stamp = "[" + text::DateTimeToStr(now) + "] ";
        std::string block;
        for (const std::string& line : Lines) block += stamp + line + "\r\n";
        const std::string folder = GetAlertLogFolder();
        if (!os::ForceDirectories(folder)) return false;
        os::AppendText(AlertLogFileIn(folder, now), block, os::kOwnerAndGroup);
        return true;
    } catch (...) {
        return false;
    }
}

void WriteErrorReport(const std::exception* Error, const std::string& Where,
                      const std::string& ProgrammerMessage) {
    try {
        // The folder is looked up once for the whole block; each line keeps its own stamp.
        const std::string folder = GetAlertLogFolder();
        auto WriteLine = [&folder](const std::string& line) {
            try {
                WriteLineIn(folder, line, os::Now());
            } catch (...) {
                // This line is lost; the next one is tried.
            }
        };
        const std::string dashes(34, '-');
        WriteLine(HasVisibleText(Where) ? dashes + " on " + Where + " " + dashes : dashes + dashes);
        if (Error) {
            WriteLine(text::Ansi("讯息信息:"));
            int count = 0;
            // Messages go in as arguments, never as formats, so a "%" in them is kept.
            if (auto* db = dynamic_cast<const EDBEngineError*>(Error)) {
                for (const TDBError& entry : db->AllErrors()) {
                    ++count;
                    WriteLine(fmt::sprintf("EDBEngineError Error %.2d: Code: %d, Message: %s", count,
                                           entry.ErrorCode, entry.Message));
                }
            } else if (auto* osError = dynamic_cast<const EOSError*>(Error)) {
                count = 1;
                WriteLine(fmt::sprintf("EWin32Error Error %.2d: Code: %d, Message: %s", 1,
                                       osError->ErrorCode, osError->Message()));
            } else if (auto* io = dynamic_cast<const EInOutError*>(Error)) {
                count = 1;
                WriteLine(fmt::sprintf("EInOutError Error %.2d: Code: %d, Message: %s", 1, io->ErrorCode,
                                       io->Message()));
            } else {
                count = 1;
                WriteLine(fmt::sprintf("Exception is %s\r\nMessage %.2d: ", ClassNameOf(*Error), 1) +
                          Error->what());
            }
            WriteLine(fmt::sprintf("ErrorMessage Count: %d", count));
        }
        if (HasVisibleText(ProgrammerMessage)) WriteLine("Programer Message: " + ProgrammerMessage);
    } catch (...) {
        // A report must never take its caller down; what could not be written is lost.
    }
}
