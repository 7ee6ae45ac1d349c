#pragma once
// A host of the kind someone else writes against the module interface: it has this
// system's headers and the value types of the run parameters, loads the module file itself
// (dlopen), looks up GetSvrController and follows the controller's calling order. It links
// no UI layer and no window system of its own. Beside it, an installation with a small
// replenishment company, written by the host's own copy of the database layer.
#include <dlfcn.h>
#include <link.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "demo/DemoCompany.h"
#include "demo/DemoInstallation.h"
#include "moduleapi/DLLBaseSvrCtrller.h"
#include "platform/core/Exception.h"
#include "platform/text/CodePage.h"

namespace outside {

// The loader knows the library (dl_iterate_phdr) or its file is mapped (/proc/self/maps).
// file is a path or the end of one ("/liborv_ui.so").
inline bool Present(const std::string& file) {
    std::string want = file;
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) want = std::filesystem::canonical(file).string();
    auto endsWith = [&](const std::string& s) {
        return s.size() >= want.size() && s.compare(s.size() - want.size(), std::string::npos, want) == 0;
    };
    struct Search {
        decltype(endsWith)* match;
        bool found = false;
    } search{&endsWith};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name && *info->dlpi_name) {
                std::error_code e;
                std::string name = std::filesystem::weakly_canonical(info->dlpi_name, e).string();
                if ((*s->match)(name) || (*s->match)(info->dlpi_name)) s->found = true;
            }
            return 0;
        },
        &search);
    if (search.found) return true;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (endsWith(line)) return true;
    return false;
}

// Any library of the process whose file name holds part ("libQt6").
inline bool AnyMapped(const std::string& part) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

// The module file, loaded as a host loads it; unloaded when the value goes. Controllers
// must be freed before.
class Module {
public:
    explicit Module(std::string file) : file_(std::move(file)) {
        handle_ = dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) throw std::runtime_error(std::string("cannot load the module: ") + dlerror());
        get_ = reinterpret_cast<TGetSvrController>(dlsym(handle_, kGetSvrControllerName));
        if (!get_) throw std::runtime_error(file_ + " has no GetSvrController");
    }
    ~Module() { Unload(); }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    std::unique_ptr<TDLLBaseSvrController> NewController() {
        return std::unique_ptr<TDLLBaseSvrController>(CallCopyingErrors(get_));
    }
    void Unload() {
        if (handle_) dlclose(handle_);
        handle_ = nullptr;
    }
    const std::string& File() const { return file_; }

private:
    std::string file_;
    void* handle_ = nullptr;
    TGetSvrController get_ = nullptr;
};

// Execute as this host calls it: an error comes back as the host's own copy (its text
// here), made before anything could unload the module. "" when the run raised nothing.
inline std::string Execute(TDLLBaseSvrController& controller, const Variant& parameters) {
    try {
        CallCopyingErrors([&] { controller.Execute(parameters); });
    } catch (const Exception& e) {
        return e.Message().empty() ? std::string("(an error without text)") : e.Message();
    }
    return {};
}

inline std::string Utf8(const std::u16string& s) { return text::FromUtf16(s, text::CP_UTF8); }

// Runs call on a thread of its own and waits for it. A call that has not ended after two
// minutes ends the test program with a message: a hang must fail, not stall the tests.
inline void OnThread(const std::function<void()>& call) {
    std::packaged_task<void()> task(call);
    std::future<void> done = task.get_future();
    std::thread thread(std::move(task));
    if (done.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
        std::fprintf(stderr, "a call on another thread did not end: it hangs\n");
        std::_Exit(3);
    }
    thread.join();
    done.get();
}

// An installation (key store, profile, sqlite alias) with a generated company. The key
// store is the process's (ORVANE_REGISTRY) from its creation on.
class Company {
public:
    Company(const std::string& dir, const std::string& alias, int items) {
        demo::InstallationOptions o;
        o.Dir = dir;
        o.ModuleDir = std::filesystem::path(ORV_DHQB01_MODULE).parent_path().string();
        o.CounterLibrary = ORV_COUNTER_LIBRARY;
        o.Alias = alias;
        inst_ = demo::CreateInstallation(o);
        auto db = Open();
        demo::CompanyOptions c;
        c.Items = items;
        demo::GenerateCompany(*db, c);
    }
    const demo::Installation& Installation() const { return inst_; }
    Variant Params(const std::string& queue) const {
        const auto& o = inst_.Options;
        return demo::RunParameters(queue, o.CompanyID, o.UserID, o.CompanyDB, "_DHQB01", demo::RunConditions{});
    }
    int Count(const std::string& table) const {
        auto db = Open();
        TQuery q;
        q.DatabaseName = db->DatabaseName();
        q.SQL().SetText("select count(*) as N from " + table);
        q.Open();
        return q.FieldByName("N").AsInteger();
    }
    void Exec(const std::string& sql) const {
        auto db = Open();
        demo::Exec(*db, sql);
    }
    // What a clean run of this company reports: one commit per suggestion and the run row.
    std::string CleanSummary() const {
        return "Commits: " + std::to_string(Count("DHQTA") + 1) + " Records, RollBacks: 0 Records; ";
    }

private:
    std::unique_ptr<TDatabase> Open() const {
        return demo::OpenDatabase(inst_, inst_.Options.CompanyDB, "dbnOutside" + inst_.Options.Alias);
    }
    demo::Installation inst_;
};

}  // namespace outside
