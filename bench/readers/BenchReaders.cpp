// The readers at sizes far beyond a normal installation: a key store with one key of many
// values and one of many sections, a client profile that lists many servers, a server
// profile with many work DLL folders, one run's repeated readings of them, and a long
// formula. Each is written into a fresh temporary folder and read as a run reads it; the
// time of each is printed with what was read, so that a reader that loses entries shows.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "dhqb01/PostfixEval.h"
#include "platform/core/RunScope.h"
#include "platform/os/IniFile.h"
#include "platform/os/KeyStore.h"
#include "platform/text/CodePage.h"
#include "profile/OrvaneINI.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUsage =
    "usage: bench_readers [--values N] [--sections N] [--servers N] [--folders N] [--formula BYTES]\n"
    "Seconds to read a key store, a client profile, a server profile and a formula at large sizes.\n"
    "  --values N     values in one key of the key store (default 100000)\n"
    "  --sections N   keys (sections) of the key store (default 40000)\n"
    "  --servers N    servers listed by the client profile (default 20000)\n"
    "  --folders N    work DLL folders of the server profile (default 40000)\n"
    "  --formula N    length of the formula in bytes (default 1048576)\n"
    "  --reads N      readings of the key store and the server profile in one run (default 8)\n";

void Write(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
    // A file that could not be opened also leaves the stream failed and ends here, so callers
    // create subfolders such as client and server first.
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Seconds of one call of f.
double Time(const std::function<void()>& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The flush shows each line as soon as its reader is done, also when the output goes to a pipe, so
// a slow reader can be told from the one before it.
void Print(const char* what, long size, const char* unit, double seconds, const std::string& result) {
    std::printf("%-46s %9ld %-9s %9.4f s  %s\n", what, size, unit, seconds, result.c_str());
    std::fflush(stdout);
}

// Points the server and client paths into the temporary folder, where the profile benchmarks put
// their INI files. The parts are joined without a separator, so this relies on the folder's path
// ending in a slash.
std::string OrvaneKey(const TempFolder& folder) {
    return "[HKEY_LOCAL_MACHINE\\Software\\NXR\\Orvane]\nServerPath=" + folder.Path() + "server/\nClientPath=" +
           folder.Path() + "client/\nProfileType=0\n";
}

// The defaults apply to options that are not given; ReadSizes overwrites the others in place and
// accepts only values above 0.
struct Sizes {
    long values = 100000;
    long sections = 40000;
    long servers = 20000;
    long folders = 40000;
    long formula = 1 << 20;
    long reads = 8;
};

// Value i holds i * 7, so with the default 100000 the last one is Value99999=699993 and the
// printed line should end in that number. Building and writing the text stays outside the timed
// call.
void KeyStoreOfValues(long n) {
    TempFolder folder("orv-bench");
    std::string text = "[HKEY_LOCAL_MACHINE\\Software\\Bench\\Many]\n";
    for (long i = 0; i < n; ++i) text += "Value" + std::to_string(i) + "=" + std::to_string(i * 7) + "\n";
    Write(folder / "registry.ini", text);
    std::string last;
    size_t count = 0;
    const double s = Time([&] {
        os::KeyStore store(folder / "registry.ini");
        // The name is asked for in lower case though the file has "Value", so the lookup also
        // depends on names matching without regard to case; a miss prints "(none)".
        last = store.ReadString("Software\\Bench\\Many", "value" + std::to_string(n - 1)).value_or("(none)");
        count = store.ReadValues("Software\\Bench\\Many").size();
    });
    Print("key store, values in one key", n, "values", s, std::to_string(count) + " read, last " + last);
}

// Every section holds exactly one value, so n sections should give n values and n subkeys under
// Software\Bench.
void KeyStoreOfSections(long n) {
    TempFolder folder("orv-bench");
    std::string text;
    for (long i = 0; i < n; ++i)
        text += "[HKEY_LOCAL_MACHINE\\Software\\Bench\\Key" + std::to_string(i) + "]\nName=" + std::to_string(i) + "\n";
    Write(folder / "registry.ini", text);
    size_t keys = 0, values = 0, subKeys = 0;
    std::string last;
    const double s = Time([&] {
        // What batchsvr profile does with it: every key and its values, then single keys.
        os::KeyStore store(folder / "registry.ini");
        for (const std::string& key : store.Keys()) {
            ++keys;
            values += store.ReadValues(key).size();
        }
        subKeys = store.SubKeys("Software\\Bench").size();
        last = store.ReadString("software\\bench\\key" + std::to_string(n - 1), "NAME").value_or("(none)");
        // Software\Bench has no section of its own in the file and exists only as the parent of
        // the others; if the store does not report it, the printed result is replaced.
        if (!store.KeyExists("Software\\Bench")) last = "(no key)";
    });
    Print("key store, keys", n, "keys", s,
          std::to_string(keys) + " keys, " + std::to_string(values) + " values, " + std::to_string(subKeys) +
              " subkeys, last " + last);
}

void ClientProfile(long n) {
    TempFolder folder("orv-bench");
    ScopedEnv env;
    env.Set("ORVANE_REGISTRY", folder / "registry.ini");
    Write(folder / "registry.ini", OrvaneKey(folder));
    std::filesystem::create_directories(folder / "client");
    std::string names;
    // The index is split into two numbers below 256 for the default size: server 19999 ends in 78
    // and 31, as 78 * 256 + 31 = 19999. Each name is followed by a semicolon, the last one too.
    for (long i = 0; i < n; ++i) names += "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ";";
    Write(folder / "client/OrvaneC.ini", "[Server Information]\nComputerName=" + names + "\nServerPort=211\n");
    long servers = 0;
    const double s = Time([&] {
        TOrvaneIniC profile;
        // Servers are counted along the second dimension, whose high bound is one less than the
        // count when it starts at 0. A value that is not an array prints as 0 servers.
        servers = profile.Servers.IsArray() ? profile.Servers.HighBound(2) + 1 : 0;
    });
    Print("client profile, servers", n, "servers", s, std::to_string(servers) + " servers read");
}

void ServerProfile(long n, long reads) {
    TempFolder folder("orv-bench");
    ScopedEnv env;
    env.Set("ORVANE_REGISTRY", folder / "registry.ini");
    Write(folder / "registry.ini", OrvaneKey(folder));
    std::filesystem::create_directories(folder / "server");
    std::string text = "[DBE Setting]\nMainAlias=BENCH\n[WorkDLLPath]\n";
    // The entry names count from 1 while the folders count from 0, so the first line is
    // Path1=\pkg\p0.
    for (long i = 0; i < n; ++i) text += "Path" + std::to_string(i + 1) + "=\\pkg\\p" + std::to_string(i) + "\n";
    Write(folder / "server/OrvaneS.ini", text);
    int folders = 0;
    // This reading happens outside a run scope and gives the cost of a single one, against which
    // the repeated readings below can be held.
    const double one = Time([&] {
        TOrvaneIniS profile;
        folders = profile.WorkDLLPaths.Count();
    });
    Print("server profile, work DLL folders", n, "folders", one, std::to_string(folders) + " folders read");
    const double run = Time([&] {
        // The scope has to live around the whole loop, since the readings are meant to belong to
        // one run. Eight full readings would take about eight times the figure above.
        const TRunScope scope;
        for (long i = 0; i < reads; ++i) {
            TOrvaneIniS profile;
            folders = profile.WorkDLLPaths.Count();
            // Unlike the key store benchmarks, this names no file, so the store has to be found
            // through the environment set at the top; -1 folders marks a store without the key.
            const os::KeyStore store;
            if (!store.KeyExists("Software\\NXR\\Orvane")) folders = -1;
        }
    });
    Print("  the same, read as often in one run", reads, "readings", run, std::to_string(folders) + " folders read");
}

void Formula(long n) {
    std::string formula;
    formula.reserve(static_cast<size_t>(n) + 8);
    // Each piece ends in an operator, so any number of whole pieces needs just one more operand to
    // be a complete formula.
    const std::string_view pieces[] = {"A*B+", "C-D+", "(F+G)*", "H+", "12.5-"};
    // Whole pieces and a last operand, so that the formula has a value.
    for (size_t k = 0; formula.size() + pieces[k % 5].size() < static_cast<size_t>(n); ++k) formula += pieces[k % 5];
    // The loop stops before the length reaches n, so this byte brings it to n at most. For n = 20
    // the first four pieces make 16 bytes, the fifth would make 21, and the result is
    // A*B+C-D+(F+G)*H+1 with 17 bytes. The printed size is therefore the real length, not n.
    formula += '1';
    const FormulaValues values{10, 7, 3, 2, 40.5, 0, 1};
    // The system's own code page, where every byte of the text is tested for a lead byte.
    const int codePage = text::ProcessCodePage();
    // The code page is a setting of the whole process, so the old one is kept above and put back
    // after the timing.
    text::SetProcessCodePage(text::CP_GBK);
    std::string result;
    size_t expression = 0;
    const double s = Time([&] {
        const std::string e = SubstituteFormula(formula, values);
        expression = e.size();
        const std::string postfix = ToPostfix(e);
        // ToPostfix returns either a postfix expression or a message in the same string; a message
        // is printed as it is and must not go to CalcPostfix.
        result = IsToPostfixMessage(postfix) ? postfix : CalcPostfix(postfix);
    });
    text::SetProcessCodePage(codePage);
    Print("formula (GB), letters replaced and evaluated", static_cast<long>(formula.size()), "bytes", s,
          std::to_string(expression) + " bytes of expression, value " + result);
}

bool ReadSizes(int argc, char** argv, Sizes& sizes) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        long* target = arg == "--values"     ? &sizes.values
                       : arg == "--sections" ? &sizes.sections
                       : arg == "--servers"  ? &sizes.servers
                       : arg == "--folders"  ? &sizes.folders
                       : arg == "--formula"  ? &sizes.formula
                       : arg == "--reads"    ? &sizes.reads
                                             : nullptr;
        // An unknown option and an option without a value after it are both refused, before argv
        // is advanced.
        if (target == nullptr || i + 1 >= argc) return false;
        char* end = nullptr;
        *target = std::strtol(argv[++i], &end, 10);
        // The whole argument must be a number: "12x" stops at the x and is refused. An empty
        // argument passes the first test but gives 0 and fails the second.
        if (*end != '\0' || *target <= 0) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Help is recognised only as the first argument; further on, ReadSizes refuses it and the
    // usage goes to stderr with exit code 2.
    if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    Sizes sizes;
    if (!ReadSizes(argc, argv, sizes)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        // Each benchmark builds its own input, so the order is free, but the first exception skips
        // the rest and gives exit code 1. The counts they print are for the reader to compare and
        // do not affect the exit code.
        KeyStoreOfValues(sizes.values);
        KeyStoreOfSections(sizes.sections);
        ClientProfile(sizes.servers);
        ServerProfile(sizes.folders, sizes.reads);
        Formula(sizes.formula);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_readers: %s\n", e.what());
        return 1;
    }
    return 0;
}
