// controls-gallery: shows the input controls on one form, or with --screenshot FILE.png
// renders the form on Qt's offscreen platform, writes the picture and exits.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "controls/gallery/GalleryForm.h"
#include "platform/text/CodePage.h"
#include "platform/ui/Backend.h"

int main(int argc, char** argv) {
    CLI::App app{"Shows the input controls: bitmap check boxes, glyph and lookup buttons"};
    std::string shot;
    app.add_option("--screenshot", shot, "Render the form offscreen into this PNG file and exit");
    CLI11_PARSE(app, argc, argv);

    // The form is designed in GB texts with GB fonts, as the suite's forms are.
    text::SetProcessCodePage(text::CP_GBK);
    if (!shot.empty()) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    try {
        if (!ui::QtAvailable()) {
            std::fprintf(stderr, "controls-gallery: no display; use --screenshot FILE.png to render offscreen\n");
            return 2;
        }
        Application->Initialize(argc, argv);
        ui::UseBackend(ui::BackendKind::Qt);
        TfrmGallery form;
        form.Show();
        Application->ProcessMessages();
        if (shot.empty()) return Application->Run();
        TBitmap pic;
        ui::Backend().Grab(form, pic);
        ui::Backend().SaveImage(pic, shot);
        std::printf("%s: %dx%d\n", shot.c_str(), pic.Width(), pic.Height());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "controls-gallery: %s\n", e.what());
        return 1;
    }
}
