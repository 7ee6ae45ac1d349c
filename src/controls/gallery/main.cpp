// controls-gallery: shows the input controls and the progress window on their forms,
// once as designed (GB texts, code page 936) and once converted as in a traditional-
// Chinese installation (Big5, code page 950), or with --screenshot FILE.png renders all
// four windows side by side on Qt's offscreen platform, writes the picture and exits.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "controls/gallery/GalleryForm.h"
#include "controls/gallery/TraditionalProfile.h"
#include "platform/text/CodePage.h"
#include "platform/ui/Backend.h"
#include "platform/ui/qt/QtBackend.h"
#include "uiconv/CodeConverter.h"

namespace {

// The picture of a window with a title strip above it, since a grab holds no frame.
void PutWindow(TBitmap& sheet, TWinControl& w, int x, int y, const std::string& title, uint8_t charset) {
    TBitmap pic;
    ui::Backend().Grab(w, pic);
    TCanvas c(&sheet);
    c.Font.SetName("SimSun");
    c.Font.SetHeight(-13);
    c.Font.SetCharset(charset);
    c.Font.SetColor(clWhite);
    c.Brush.Color = clNavy;
    c.FillRect(TRect{x, y, x + pic.Width(), y + 20});
    c.Brush.Style = bsClear;
    c.TextOut(x + 4, y + 3, title);
    c.Draw(x, y + 20, pic);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Shows the input controls and the progress window, in GB and converted to Big5"};
    std::string shot;
    app.add_option("--screenshot", shot, "Render the windows offscreen into this PNG file and exit");
    CLI11_PARSE(app, argc, argv);

    // The forms are designed in GB texts with GB fonts, as the suite's forms are.
    text::SetProcessCodePage(text::CP_GBK);
    if (!shot.empty()) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    try {
        if (!ui::QtAvailable()) {
            std::fprintf(stderr, "controls-gallery: no display; use --screenshot FILE.png to render offscreen\n");
            return 2;
        }
        Application->Initialize(argc, argv);
        ui::RegisterQtBackend();
        ui::UseBackend(ui::BackendKind::Windowed);
        TfrmGallery gb;
        gb.Show();

        // The same form in a traditional-Chinese installation on this GB system (mode 2).
        std::unique_ptr<TfrmGallery> big5;
        {
            TTraditionalProfile profile;
            big5 = std::make_unique<TfrmGallery>();
            auto* converter = new TCodeConverter(big5.get());
            converter->SetName("VqConverter");
            converter->ConvertForm(big5.get(), "", true);
            // What the form's code and its user put in later is Big5 in such an
            // installation: the status text goes through the converter as the form's
            // own code does after the first conversion, and the user types Big5.
            if (auto* status = dynamic_cast<TStatusBar*>(big5->FindComponent("sbStatus")))
                status->SetSimpleText(converter->ConvertValue(Variant(status->SimpleText())).AsString());
            if (auto* edit = dynamic_cast<TEdit*>(big5->FindComponent("edtSupplier")))
                edit->SetText(text::FromUtf8("華東供應商", text::CP_BIG5));
        }
        big5->Show();
        big5->SetLeft(gb.Left() + 40);
        big5->SetTop(gb.Top() + 40);
        Application->ProcessMessages();
        if (shot.empty()) return Application->Run();

        const int gap = 8, strip = 20;
        TfrmStatus& p1 = *gb.ProgressWindow();
        TfrmStatus& p2 = *big5->ProgressWindow();
        TBitmap sheet;
        sheet.SetSize(gap * 3 + gb.Width() + big5->Width(),
                      gap * 3 + 2 * strip + gb.Height() + std::max(p1.Height(), p2.Height()));
        TCanvas(&sheet).FillRect(TRect{0, 0, sheet.Width(), sheet.Height()});
        const int right = gap * 2 + gb.Width(), below = gap * 2 + strip + gb.Height();
        PutWindow(sheet, gb, gap, gap, gb.Caption() + "  (GB 936)", GB2312_CHARSET);
        PutWindow(sheet, *big5, right, gap, text::FromUtf8("輸入控件展示  (Big5 950)", text::CP_BIG5),
                  CHINESEBIG5_CHARSET);
        PutWindow(sheet, p1, gap, below, p1.Caption(), GB2312_CHARSET);
        PutWindow(sheet, p2, right, below, p2.Caption(), GB2312_CHARSET);
        ui::Backend().SaveImage(sheet, shot);
        std::printf("%s: %dx%d\n", shot.c_str(), sheet.Width(), sheet.Height());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "controls-gallery: %s\n", e.what());
        return 1;
    }
}
