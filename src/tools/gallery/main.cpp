// controls-gallery: shows the input controls and the progress window on their forms in
// the three ways a form can be converted: as designed on a GB system (GB texts, code page
// 936), in a traditional-Chinese installation on that GB system (texts converted to Big5,
// 950), and in a traditional-Chinese installation on a UTF-8 system (zh_TW.UTF-8: texts
// converted to traditional characters within UTF-8). One process has one code page, so
// the third column comes from a second process of this program, made with the locale of
// such a system. With --screenshot FILE.png all three columns are rendered side by side
// on Qt's offscreen platform, the picture is written and the program exits.
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/text/CodePage.h"
#include "platform/ui/Backend.h"
#include "platform/ui/qt/QtBackend.h"
#include "tools/gallery/GalleryForm.h"
#include "tools/gallery/TraditionalProfile.h"
#include "uiconv/CodeConverter.h"

extern char** environ;

namespace {

constexpr int kGap = 8, kStrip = 20;
constexpr const char* kUtf8Locale = "zh_TW.UTF-8";

// The gallery of a traditional-Chinese installation on this system (mode 2), converted as
// the form's base class would convert it before it is first shown.
std::unique_ptr<TfrmGallery> TraditionalGallery() {
    TTraditionalProfile profile;
    auto form = std::make_unique<TfrmGallery>();
    auto* converter = new TCodeConverter(form.get());
    converter->SetName("VqConverter");
    converter->ConvertForm(form.get(), "", true);
    // What the form's code and its user put in later is in the installation's code page
    // too: the status text goes through the converter as the form's own code does after
    // the first conversion, and the user types into the supplier edit in the edit's.
    if (auto* status = dynamic_cast<TStatusBar*>(form->FindComponent("sbStatus")))
        status->SetSimpleText(converter->ConvertValue(Variant(status->SimpleText())).AsString());
    if (auto* edit = dynamic_cast<TEdit*>(form->FindComponent("edtSupplier")))
        edit->SetText(text::FromUtf8("華東供應商", edit->TextCodePage()));
    return form;
}

// The picture of a window under a title strip, since a grab holds no frame. The title is
// the window's caption as its title bar shows it (through its font's code page), then the
// note in ASCII.
void PutWindow(TBitmap& sheet, TWinControl& w, int x, int y, const std::string& note) {
    TBitmap pic;
    ui::Backend().Grab(w, pic);
    TCanvas c(&sheet);
    c.Font.SetName("SimSun");
    c.Font.SetHeight(-13);
    c.Font.SetCharset(w.Font().Charset());
    c.Font.SetColor(clWhite);
    c.Brush.Color = clNavy;
    c.FillRect(TRect{x, y, x + pic.Width(), y + kStrip});
    c.Brush.Style = bsClear;
    c.TextOut(x + 4, y + 3, note.empty() ? w.Caption() : w.Caption() + "  (" + note + ")");
    c.Draw(x, y + kStrip, pic);
}

// One column: the gallery above its progress window.
TBitmap ColumnPicture(TfrmGallery& gallery, const std::string& note) {
    TfrmStatus& progress = *gallery.ProgressWindow();
    TBitmap column;
    column.SetSize(std::max(gallery.Width(), progress.Width()),
                   kStrip + gallery.Height() + kGap + kStrip + progress.Height());
    TCanvas(&column).FillRect(TRect{0, 0, column.Width(), column.Height()});
    PutWindow(column, gallery, 0, 0, note);
    PutWindow(column, progress, 0, kStrip + gallery.Height() + kGap, "");
    return column;
}

// A portable pixmap as the Qt backend writes it ("P6", width, height, 255, RGB bytes).
TBitmap ReadPixmap(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    f >> magic >> w >> h >> max;
    f.get();
    if (!f || magic != "P6" || w <= 0 || h <= 0 || max != 255) throw Exception("Not a picture of the gallery: " + path);
    TBitmap bmp;
    bmp.SetSize(w, h);
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    if (!f.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size())))
        throw Exception("The picture " + path + " is cut short");
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3];
            bmp.SetPixel(x, y, (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]);
        }
    return bmp;
}

// This program again, on a UTF-8 system of traditional Chinese, with the arguments given.
pid_t StartUtf8Process(const std::vector<std::string>& args) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (v.rfind("LC_ALL=", 0) != 0 && v.rfind("LC_CTYPE=", 0) != 0 && v.rfind("LANG=", 0) != 0) env.push_back(v);
    }
    env.push_back(std::string("LC_ALL=") + kUtf8Locale);
    env.push_back(std::string("LANG=") + kUtf8Locale);
    std::vector<std::string> argv{"controls-gallery"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto pointers = [](std::vector<std::string>& v) {
        std::vector<char*> p;
        for (std::string& s : v) p.push_back(s.data());
        p.push_back(nullptr);
        return p;
    };
    std::vector<char*> a = pointers(argv), e = pointers(env);
    pid_t pid = 0;
    if (int rc = posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, a.data(), e.data()); rc != 0)
        throw Exception("Cannot start the UTF-8 column's process: " + std::string(std::strerror(rc)));
    return pid;
}

int WaitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The third column, rendered by a process of its own.
TBitmap Utf8ColumnPicture() {
    std::string folder = (std::filesystem::temp_directory_path() / "orv-gallery-XXXXXX").string();
    if (!mkdtemp(folder.data())) throw Exception("Cannot make a temporary folder for the UTF-8 column");
    const std::string file = folder + "/column.ppm";
    const int rc = WaitFor(StartUtf8Process({"--utf8-column", file}));
    TBitmap pic;
    std::string error;
    try {
        if (rc != 0) throw Exception("The UTF-8 column's process failed (exit status " + std::to_string(rc) + ")");
        pic = ReadPixmap(file);
    } catch (const std::exception& e) {
        error = e.what();
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (!error.empty()) throw Exception(error);
    return pic;
}

// The process of the third column: the gallery on this UTF-8 system with a traditional
// interface, shown, or rendered into a picture when a file is named.
int Utf8Column(const std::string& file) {
    text::SetProcessCodePage(text::CP_UTF8);
    std::unique_ptr<TfrmGallery> gallery = TraditionalGallery();
    gallery->Show();
    Application->ProcessMessages();
    if (file.empty()) {
        // Goes with the gallery that started it, however that one ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() == 1) return 0;
        gallery->SetLeft(gallery->Left() + 80);
        gallery->SetTop(gallery->Top() + 80);
        return Application->Run();
    }
    ui::Backend().SaveImage(ColumnPicture(*gallery, "system UTF-8, UI 950"), file);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Its help in the style of batchsvr's: what it does, an example, the exit statuses.
    CLI::App app{
        "Show the input controls and the progress window as designed in GB, converted to Big5, and "
        "converted within UTF-8"};
    app.name("controls-gallery");
    app.set_help_flag("-h,--help", "Show this help and exit");
    std::string shot, utf8Column;
    app.add_option("--screenshot", shot, "Render the windows offscreen into this PNG file and exit")->type_name("FILE");
    // The program's second process; not for users.
    app.add_option("--utf8-column", utf8Column)->expected(0, 1)->group("");
    app.footer(
        "Without --screenshot the three columns are shown as windows, which needs a display; the\n"
        "third is a second process of this program under the zh_TW.UTF-8 locale.\n"
        "\n"
        "Example:\n"
        "  controls-gallery --screenshot gallery.png\n"
        "\n"
        "Exit status:\n"
        "  0  the windows were closed, or the picture was written\n"
        "  1  an error stopped it (the reason is printed)\n"
        "  2  bad arguments, or no display without --screenshot");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // One blank line between the parts, also before the hidden option's group.
        std::string help = app.help();
        for (size_t at = help.find("\n\n\n"); at != std::string::npos; at = help.find("\n\n\n", at)) help.erase(at, 1);
        std::fputs(help.c_str(), stdout);
        return 0;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "controls-gallery: %s\ncontrols-gallery --help says what it takes.\n", e.what());
        return 2;
    }
    const bool utf8Process = app.count("--utf8-column") > 0;

    // The forms are designed in GB texts with GB fonts, as the suite's forms are.
    if (!utf8Process) text::SetProcessCodePage(text::CP_GBK);
    if (!shot.empty()) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    try {
        if (!ui::QtAvailable()) {
            std::fprintf(stderr, "controls-gallery: no display; use --screenshot FILE.png to render offscreen\n");
            return 2;
        }
        Application->Initialize(argc, argv);
        ui::RegisterQtBackend();
        ui::UseBackend(ui::BackendKind::Windowed);
        if (utf8Process) return Utf8Column(utf8Column);

        TfrmGallery gb;
        gb.Show();
        std::unique_ptr<TfrmGallery> big5 = TraditionalGallery();
        big5->Show();
        big5->SetLeft(gb.Left() + 40);
        big5->SetTop(gb.Top() + 40);
        Application->ProcessMessages();
        if (shot.empty()) {
            const pid_t third = StartUtf8Process({"--utf8-column"});
            const int rc = Application->Run();
            // The third column is part of this gallery and closes with it.
            kill(third, SIGTERM);
            WaitFor(third);
            return rc;
        }

        const TBitmap columns[] = {ColumnPicture(gb, "system 936, UI 936"), ColumnPicture(*big5, "system 936, UI 950"),
                                   Utf8ColumnPicture()};
        TBitmap sheet;
        int width = kGap, height = 0;
        for (const TBitmap& c : columns) {
            width += c.Width() + kGap;
            height = std::max(height, c.Height());
        }
        sheet.SetSize(width, height + 2 * kGap);
        TCanvas canvas(&sheet);
        canvas.FillRect(TRect{0, 0, sheet.Width(), sheet.Height()});
        int x = kGap;
        for (const TBitmap& c : columns) {
            canvas.Draw(x, kGap, c);
            x += c.Width() + kGap;
        }
        ui::Backend().SaveImage(sheet, shot);
        std::printf("%s: %dx%d\n", shot.c_str(), sheet.Width(), sheet.Height());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "controls-gallery: %s\n", e.what());
        return 1;
    }
}
