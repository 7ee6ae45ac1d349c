// The gallery's form: every control of the input control library in its states.
#include "tools/gallery/GalleryForm.h"

#include "controls/ControlTexts.h"
#include "controls/SelectPnl.h"
#include "platform/text/CodePage.h"
#include "platform/ui/ExtCtrls.h"

namespace {
// Builds a form in code and fills it with sample controls. The constructor sets up the form and
// its status line, then runs four steps that add check boxes, buttons, selection panels and a
// progress window. The form owns the controls and frees them, while the progress window belongs to
// progress_. Chinese texts pass through A; component names and sample codes are plain ASCII. A
// WM_OPENWIN message ends in WndProc, which writes the asking control's name into status_, where
// Status() reads it back.
std::string A(const char* utf8) { return DesignedText(utf8); }

// The GB font of the design, on a Chinese system of GB or Big5. On a UTF-8 system the
// default charset shows the texts, which are UTF-8 there, as the process's.
void GbFont(TFont& f, int height) {
    f.SetName(A("宋体"));
    f.SetHeight(height);
    const int cp = text::ProcessCodePage();
    f.SetCharset(cp == text::CP_GBK || cp == text::CP_BIG5 ? GB2312_CHARSET : DEFAULT_CHARSET);
}
}  // namespace

TfrmGallery::TfrmGallery(TComponent* owner) : TForm(owner) {
    SetName("frmGallery");
    SetCaption(A("输入控件展示"));
    GbFont(Font(), -12);
    SetColor(clBtnFace);
    // The lowest box ends at 214 + 270 = 484, so a height of 530 leaves 46 pixels for the status
    // line and the frame.
    SetBounds(0, 0, 600, 420 + 110);
    SetPosition(poScreenCenter);
    SetShowHint(true);

    // Made before the Add steps because WndProc writes to status_ without a null check. The
    // gallery's main finds it by the name sbStatus to convert its text, and skips that step when
    // the name is not found.
    status_ = new TStatusBar(this);
    status_->SetName("sbStatus");
    status_->SetParent(this);
    status_->SetSimplePanel(true);
    status_->SetSimpleText(A("点击查询按钮: 表单收到 WM_OPENWIN"));

    AddCheckBoxes();
    AddButtons();
    AddSelectionPanels();
    AddProgressWindow();
}

// Takes top before left, the reverse of SetBounds. The box is returned so that the caller can name
// it and change what differs, such as glyph or enabled state.
TBitCheckBox* TfrmGallery::CheckBox(TWinControl* parent, int top, int left, const char* caption, TCheckBoxState state,
                                    TLeftRight align) {
    auto* b = new TBitCheckBox(this);
    b->SetParent(parent);
    b->SetBounds(left, top, 130, 17);
    b->SetCaption(A(caption));
    b->SetAllowGrayed(true);
    b->SetState(state);
    b->SetAlignment(align);
    return b;
}

void TfrmGallery::AddCheckBoxes() {
    auto* box = new TGroupBox(this);
    box->SetName("gbCheckBoxes");
    box->SetParent(this);
    box->SetBounds(8, 8, 290, 200);
    box->SetCaption(A("位图复选框 TBitCheckBox"));

    CheckBox(box, 24, 10, "未选中 &A", cbUnchecked, taRightJustify)->SetName("cbUnchecked");
    CheckBox(box, 46, 10, "已选中 &B", cbChecked, taRightJustify)->SetName("cbChecked");
    CheckBox(box, 68, 10, "不确定 &C", cbGrayed, taRightJustify)->SetName("cbGrayed");
    CheckBox(box, 24, 150, "靠左 &D", cbUnchecked, taLeftJustify)->SetName("cbLeftUnchecked");
    CheckBox(box, 46, 150, "靠左 &E", cbChecked, taLeftJustify)->SetName("cbLeftChecked");
    CheckBox(box, 68, 150, "靠左 &F", cbGrayed, taLeftJustify)->SetName("cbLeftGrayed");

    // A picture of two cells: the left one while enabled, the right one while disabled.
    TBitmap two;
    two.SetSize(26, 13);
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 26; ++x) {
            // x % 13 gives the column within a cell, so the frame falls on columns 0, 12, 13 and
            // 25.
            bool edge = y == 0 || y == 12 || x % 13 == 0 || x % 13 == 12;
            // The bottom-left pixel of each cell, (0, 12) and (13, 12), is tested first; it also
            // counts as edge and would otherwise turn black.
            TColor c = (x % 13 == 0 && y == 12) ? clFuchsia : edge ? clBlack : x < 13 ? clLime : clSilver;
            two.SetPixels(x, y, c);
        }
    for (int i = 3; i < 10; ++i) {
        two.SetPixels(i, i, clGreen);
        two.SetPixels(13 + i, i, clGray);
    }
    auto* off = CheckBox(box, 100, 10, "停用 (双格图) &G", cbChecked, taRightJustify);
    off->SetName("cbDisabledTwoCells");
    off->SetCheckedGlyph(&two);
    off->SetEnabled(false);
    auto* off2 = CheckBox(box, 122, 10, "停用 &H", cbUnchecked, taRightJustify);
    off2->SetName("cbDisabled");
    off2->SetEnabled(false);
    auto* flat = CheckBox(box, 144, 10, "停用平面 &I", cbGrayed, taRightJustify);
    flat->SetName("cbDisabledFlat");
    flat->SetCtl3D(false);
    flat->SetEnabled(false);
}

void TfrmGallery::AddButtons() {
    auto* box = new TGroupBox(this);
    box->SetName("gbButtons");
    box->SetParent(this);
    box->SetBounds(306, 8, 282, 200);
    box->SetCaption(A("查询与图形按钮"));

    const char* labels[] = {"料号:", "供应商:"};
    for (int i = 0; i < 2; ++i) {
        auto* l = new TLabel(this);
        l->SetParent(box);
        l->SetCaption(A(labels[i]));
        l->SetBounds(10, 30 + i * 32, 50, 17);
        auto* e = new TEdit(this);
        // The gallery's main looks up edtSupplier by this name to put in a text in the converted
        // code page, so a rename must be made there too.
        e->SetName(i == 0 ? "edtItem" : "edtSupplier");
        e->SetParent(box);
        e->SetBounds(64, 26 + i * 32, 140, 21);
        e->SetText(i == 0 ? "A-1001" : A("华东供应商"));
        auto* b = new TF2Button(this);
        b->SetName(i == 0 ? "btnItem" : "btnSupplier");
        b->SetParent(box);
        // The button gets no bounds here, just its gap and the edit it serves; the two rows show
        // different gaps.
        b->SetGap(i == 0 ? 2 : 5);
        b->SetF2Control(e);
    }

    struct G {
        int index;
        const char* name;
        bool enabled;
    };
    // Index 4 appears twice to show one glyph enabled and disabled; 99 stands for an index without
    // a picture. The note below the buttons names them in this order.
    const G glyphs[] = {{47, "btnDelete", true}, {4, "btnClear", true}, {4, "btnClearOff", false}, {99, "btnNoGlyph", true}};
    for (int i = 0; i < 4; ++i) {
        auto* g = new TGSpeedButton(this);
        g->SetName(glyphs[i].name);
        g->SetParent(box);
        g->SetBounds(10 + i * 30, 100, 25, 25);
        g->SetGlyphIndex(glyphs[i].index);
        g->SetEnabled(glyphs[i].enabled);
    }
    auto* note = new TLabel(this);
    note->SetParent(box);
    note->SetCaption(A("删除 / 清除 / 停用 / 无图(99)"));
    note->SetBounds(10, 132, 200, 17);
}

void TfrmGallery::AddSelectionPanels() {
    panelsBox_ = new TGroupBox(this);
    panelsBox_->SetName("gbSelectPanels");
    panelsBox_->SetParent(this);
    panelsBox_->SetBounds(8, 214, 580, 270);
    panelsBox_->SetCaption(A("选择面板 (区间 / 多选 / 用户自定)"));

    auto* range = new TSelectPanel(this);
    range->SetName("spRange");
    range->SetParent(panelsBox_);
    range->SetCaption(A("日期区间"));
    range->SetLeft(10);
    range->SetTop(22);
    range->BeginEdit()->SetText("2001/01/01");
    range->EndEdit()->SetText("2001/12/31");

    auto* list = new TSelectPanel(this);
    list->SetName("spDiscrete");
    list->SetParent(panelsBox_);
    list->SetStyle(sp_Discrete);
    list->SetCaption(A("仓库多选"));
    list->SetLeft(370);
    list->SetTop(22);
    // With a column the converter takes the items for texts of the form and converts them.
    TStringList columns;
    columns.Add(A("仓库"));
    list->SetColumnCaptions(columns);
    for (const char* s : {"W01 总仓", "W02 华东仓", "W03 华南仓"}) list->Items().Add().SetCaption(A(s));

    auto* choice = new TSelectPanel(this);
    choice->SetName("spUserChoice");
    choice->SetParent(panelsBox_);
    choice->SetStyle(sp_UserChoice);
    choice->SetCaption(A("料号 (用户自定)"));
    choice->SetLeft(10);
    choice->SetTop(140);
    // Ticked, the box shows the range (begin above end) instead of the list.
    choice->TypeCheckBox()->SetChecked(true);
    // Set to false first so that the second call is a change whatever the value was before; a
    // setter that ignores an equal value would otherwise do nothing.
    choice->SetUserChoice(false);
    choice->SetUserChoice(true);
    choice->BeginEdit()->SetText("A-1001");
    choice->EndEdit()->SetText("A-2999");
}

void TfrmGallery::AddProgressWindow() {
    // Not owned by the gallery: a converter of the gallery form must not take the
    // progress window for one of the form's components; it converts itself.
    progress_ = std::make_unique<TfrmStatus>();
    progress_->Start("B", "Q0001", 10, 0);
    for (int i = 0; i < 4; ++i) progress_->StepIt();
}

void TfrmGallery::WndProc(TMessage& m) {
    if (m.Msg == WM_OPENWIN) {
        // LParam carries the asking control as a pointer, which must still be alive here; null
        // shows as "?".
        auto* c = reinterpret_cast<TControl*>(m.LParam);
        status_->SetSimpleText("WM_OPENWIN: " + (c ? c->Name() : std::string("?")));
        // Result 1 goes back to the sender, and the return keeps the message from TForm.
        m.Result = 1;
        return;
    }
    TForm::WndProc(m);
}

std::string TfrmGallery::Status() const { return status_->SimpleText(); }
