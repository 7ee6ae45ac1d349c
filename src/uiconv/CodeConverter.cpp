// TCodeConverter: a form's texts and fonts adapted to the installation's interface code page.
#include "uiconv/CodeConverter.h"

#include "controls/SelectPnl.h"
#include "platform/text/AnsiText.h"
#include "platform/ui/AlignGrid.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/Tabs.h"
#include "profile/OrvaneINI.h"
#include "profile/TranslatorU.h"
#include "uiconv/PropByName.h"

namespace {
// Converts the texts and fonts of a form's components to the interface code page the profile asks
// for. The constructor reads the profile and makes the translator if the mode is not 0; without
// it, texts come back unchanged and ConvertForm does nothing. ConvertForm treats the form and the
// screen's fonts, then takes each component through property groups (ApplyGroup) and a step chosen
// by class (ApplyClassRow), unless an exception entry names it. Texts end in Translate, where mode
// 1 leads to simplified and mode 2 to traditional Chinese. No mark is kept of converted texts, so
// a second pass translates them again.
constexpr char kExceptSeparator = '\3';

// Modes 3 and 4 change fonts, styles and menus but leave texts as they are.
bool ModeConvertsTexts(uint8_t mode) { return mode == 1 || mode == 2; }

// The text before the first separator (the whole entry without one).
std::string FirstField(const std::string& entry) { return entry.substr(0, entry.find(kExceptSeparator)); }

// The text after the first separator up to the next one (or to the end).
std::string SecondField(const std::string& entry) {
    // "cbItem\3Font\3Hint" gives "Font": p is 6, q is 11 and the length 11 - 6 - 1 = 4. No
    // separator and an empty second field both give "".
    size_t p = entry.find(kExceptSeparator);
    if (p == std::string::npos) return std::string();
    size_t q = entry.find(kExceptSeparator, p + 1);
    return entry.substr(p + 1, q == std::string::npos ? std::string::npos : q - p - 1);
}
}  // namespace

TCodeConverter::TCodeConverter(TComponent* AOwner) : TComponent(AOwner) {
    ReadProfile();
    if (convertMode_ == 0) return;
    translator_ = std::make_unique<TTranslator>();
    // A library without the UTF-8 conversions cannot convert a UTF-8 system's texts; GB to
    // Big5 bytes would garble every one of them.
    if (Utf8System() && !translator_->HasUtf8Conversions()) {
        translator_.reset();
        throw Exception("Get Library Procedure Address Error!");
    }
}

TCodeConverter::~TCodeConverter() = default;

void TCodeConverter::ReadProfile() {
    // Generic because the two profile classes are separate types with the same member names. A
    // design type other than these two leaves the members as they were.
    auto copy = [this](const auto& profile) {
        systemCodePage_ = profile.SystemCodePage;
        uiCodePage_ = profile.UICodePage;
        dbCodePage_ = profile.DBCodePage;
        convertMode_ = profile.ConvertMode;
        dbConvertMode_ = profile.DBConvertMode;
    };
    if (designType_ == dtClient) {
        TOrvaneIniC profile;
        copy(profile);
    } else if (designType_ == dtServer) {
        TOrvaneIniS profile;
        copy(profile);
    }
}

void TCodeConverter::PublishProperties(TPropList& p) {
    TComponent::PublishProperties(p);
    p.Enum<TDesignType>("DesignType", "TDesignType", [this] { return designType_; },
                        [this](TDesignType v) { designType_ = v; });
}

// ---- values

Variant TCodeConverter::ConvertValue(const Variant& Value) { return ConvertValueAs(convertMode_, Value); }

// Null and empty values come back untouched, and arrays are walked element by element. Any other
// value comes back as text in modes 1 and 2, since it passes through AsString: the number 12
// becomes "12".
Variant TCodeConverter::ConvertValueAs(uint8_t Mode, const Variant& Value) {
    Variant result = Value;
    if (Mode == 0 || !translator_ || Value.IsEmptyOrNull()) return result;
    if (Value.IsArray()) return ConvertArray(Mode, Value);
    if (!ModeConvertsTexts(Mode)) return result;
    return Variant(Translate(Mode, Value.AsString()));
}

// Callers check translator_ and the mode first: a mode other than 1 is treated as 2. On a UTF-8
// system the text stays UTF-8 and its characters change; elsewhere it moves between GB and Big5
// bytes.
std::string TCodeConverter::Translate(uint8_t mode, const std::string& s) {
    if (Utf8System()) return mode == 1 ? translator_->TraditionalToSimplified(s) : translator_->SimplifiedToTraditional(s);
    return mode == 1 ? translator_->BIG5toGB(s) : translator_->GBtoBIG5(s);
}

// Fills a copy and returns it. The bounds are read from the array since they need not start at 0.
// Nested arrays are followed to any depth; arrays of three or more dimensions come back unchanged.
Variant TCodeConverter::ConvertArray(uint8_t mode, const Variant& value) {
    Variant result = value;
    if (value.DimCount() == 1) {
        for (int i = value.LowBound(1); i <= value.HighBound(1); ++i) {
            const Variant& e = value.At(i);
            if (e.IsArray()) result.At(i) = ConvertArray(mode, e);
            else if (!e.IsEmptyOrNull() && ModeConvertsTexts(mode)) result.At(i) = ConvertValueAs(mode, e);
        }
    } else if (value.DimCount() == 2) {
        for (int i = value.LowBound(1); i <= value.HighBound(1); ++i)
            for (int j = value.LowBound(2); j <= value.HighBound(2); ++j)
                result.At(i, j) = ConvertValueAs(mode, value.At(i, j));
    }
    return result;
}

std::string TCodeConverter::ConvertText(const std::string& s) {
    return ConvertValueAs(convertMode_, Variant(s)).AsString();
}

std::string TCodeConverter::ConvertRowText(const std::string& s) {
    if (s.empty() || !translator_ || !ModeConvertsTexts(convertMode_)) return s;
    return Translate(convertMode_, s);
}

// The list goes through as one text and is replaced whole, so a caller that needs the selection
// must save it first, as ItemsGroup does.
void TCodeConverter::ConvertStrings(TStrings& list) { list.SetText(ConvertText(list.Text())); }

// Sets name and charset, not size, colour or style. Modes 0, 1 and 4 give GB, modes 2 and 3 Big5;
// on a UTF-8 system these five share the default charset. A mode above 4 changes nothing, and null
// is accepted, so grid fonts can be passed unchecked.
void TCodeConverter::SubstituteFont(uint8_t Mode, TFont* Font) {
    if (!Font) return;
    if (Utf8System()) {
        if (Mode <= 4) {
            Font->SetName("SimSun");
            Font->SetCharset(DEFAULT_CHARSET);
        }
        return;
    }
    switch (Mode) {
        case 0:
        case 1:
        case 4:
            Font->SetName("SimSun");
            Font->SetCharset(GB2312_CHARSET);
            break;
        case 2:
        case 3:
            Font->SetName("SimSun");
            Font->SetCharset(CHINESEBIG5_CHARSET);
            break;
        default: break;
    }
}

void TCodeConverter::ConvertCaption(TControl* Control) {
    if (!Control || !translator_) return;
    // A 950 system fixes the mode at 2 whatever convertMode_ says. With another system code page
    // that is not UTF-8, the caption stays as designed.
    if (systemCodePage_ == "950") Control->SetText(ConvertValueAs(2, Variant(Control->Text())).AsString());
    else if (Utf8System() && ModeConvertsTexts(convertMode_)) Control->SetText(ConvertText(Control->Text()));
}

// ---- property groups

void TCodeConverter::FontGroup(TComponent* c, const char* prop) {
    if (!HasPropOfType(c, prop, "TFont")) return;
    if (TFont* f = GetObjectPropAs<TFont>(c, prop)) SubstituteFont(convertMode_, f);
}

void TCodeConverter::CaptionGroup(TComponent* c) {
    std::string v = GetStrPropByName(c, "Caption");
    if (!v.empty()) SetStrPropByName(c, "Caption", ConvertText(v));
}

void TCodeConverter::HintGroup(TComponent* c) {
    for (const char* prop : {"Hint", "ButtonHint"}) {
        std::string v = GetStrPropByName(c, prop);
        if (!v.empty()) SetStrPropByName(c, prop, ConvertText(v));
    }
}

void TCodeConverter::ItemsGroup(TComponent* c) {
    if (!HasPropOfType(c, "Items", "TStrings")) return;
    TStrings* items = GetObjectPropAs<TStrings>(c, "Items");
    if (!items) return;
    auto* combo = dynamic_cast<TComboBox*>(c);
    // Replacing the items can lose the selection, so a combo's index is saved and put back.
    bool keepIndex = combo && items->Count() > 0;
    int index = keepIndex ? combo->ItemIndex() : -1;
    ConvertStrings(*items);
    if (keepIndex) combo->SetItemIndex(index);
}

void TCodeConverter::LinesGroup(TComponent* c) {
    if (!HasPropOfType(c, "Lines", "TStrings")) return;
    if (TStrings* lines = GetObjectPropAs<TStrings>(c, "Lines")) ConvertStrings(*lines);
}

void TCodeConverter::StyleGroup(TComponent* c) {
    if (convertMode_ == 0) return;
    if (HasPropOfType(c, "Style", "TComboBoxStyle")) {
        auto* combo = dynamic_cast<TComboBox*>(c);
        bool keepIndex = combo && combo->Items().Count() > 0;
        int index = keepIndex ? combo->ItemIndex() : -1;
        // Owner-drawn styles leave the drawing of the items to the program instead of the system
        // control. csSimple and styles that are already owner-drawn stay as they are.
        int64_t style = GetOrdProp(c, "Style");
        if (style == csDropDown) SetOrdProp(c, "Style", csOwnerDrawVariable);
        else if (style == csDropDownList) SetOrdProp(c, "Style", csOwnerDrawFixed);
        if (keepIndex && combo->ItemIndex() < 0) combo->SetItemIndex(index);
    }
    if (HasPropOfType(c, "Style", "TListBoxStyle") && GetOrdProp(c, "Style") == lbStandard)
        SetOrdProp(c, "Style", lbOwnerDrawFixed);
}

void TCodeConverter::PanelsGroup(TComponent* c) {
    if (!HasPropOfType(c, "Panels", "TStatusPanels")) return;
    TStatusPanels* panels = GetObjectPropAs<TStatusPanels>(c, "Panels");
    if (!panels) return;
    // SimpleText belongs to no group: a status bar in simple mode needs its text converted by
    // other code, as the gallery's main does.
    for (int i = 0; i < panels->Count(); ++i) panels->Items(i).SetText(ConvertText(panels->Items(i).Text()));
}

void TCodeConverter::ApplyGroup(TComponent* c, const std::string& group) {
    if (group == "Font") FontGroup(c, "Font");
    else if (group == "TitleFont") FontGroup(c, "TitleFont");
    else if (group == "Caption") CaptionGroup(c);
    else if (group == "Hint") HintGroup(c);
    else if (group == "Items") ItemsGroup(c);
    else if (group == "Lines") LinesGroup(c);
    else if (group == "Style") StyleGroup(c);
    else if (group == "Panels") PanelsGroup(c);
    // "Text": the contents of edits are the user's data and are never converted.
}

// True means the component is dealt with, and ConvertForm then skips the groups and ApplyClassRow.
// The first entry with this name decides, compared without regard to case.
bool TCodeConverter::ApplyExceptions(TComponent* c) {
    const std::string name = text::UpperCase(c->Name());
    for (int i = 0; i < exceptList_.Count(); ++i) {
        const std::string& entry = exceptList_[i];
        if (text::UpperCase(FirstField(entry)) != name) continue;
        // With ParentFont on, the component would follow its parent's font and could take on a
        // substituted one.
        SetOrdProp(c, "ParentFont", 0);
        // An entry without a second field excludes the whole component; with one, the groups not
        // named in the entry still run.
        if (SecondField(entry).empty()) return true;
        // A group is left alone when its name occurs anywhere in the entry, so "Font"
        // also matches an entry that names "TitleFont", and "Hint" one with "ButtonHint".
        const std::string upper = text::UpperCase(entry);
        for (const char* group : {"Caption", "Hint", "Font", "TitleFont", "Items", "Lines", "Text", "Style", "Panels"})
            if (upper.find(text::UpperCase(group)) == std::string::npos) ApplyGroup(c, group);
        return true;
    }
    return false;
}

void TCodeConverter::ConvertListView(TListView& lv) {
    TListColumns& cols = lv.Columns();
    for (int i = 0; i < cols.Count(); ++i) cols.Items(i).Caption = ConvertRowText(cols.Items(i).Caption);
    if (cols.Count() == 0) return;
    TListItems& items = lv.Items();
    for (int i = 0; i < items.Count(); ++i) {
        TListItem& it = items[i];
        it.SetCaption(ConvertRowText(it.Caption()));
        TStrings& subs = it.SubItems();
        // Sub-item k stands in column k + 1: with 3 columns, sub-items 0 and 1 are converted and
        // further ones, which have no column, are left.
        for (int k = 0; k < subs.Count() && k + 1 < cols.Count(); ++k) subs.Put(k, ConvertRowText(subs[k]));
    }
    lv.Invalidate();
}

void TCodeConverter::ConvertAlignGrid(TStringAlignGrid& g) {
    auto pickList = [this](TStrings* list) {
        if (list) list->SetText(ConvertRowText(list->Text()));
    };
    // Fonts and pick lists are looked up per cell, column and row; SubstituteFont and pickList
    // skip those that are null.
    for (int c = 0; c < g.ColCount(); ++c) {
        for (int r = 0; r < g.RowCount(); ++r) {
            g.SetCells(c, r, ConvertRowText(g.Cells(c, r)));
            g.SetHintCell(c, r, ConvertRowText(g.HintCell(c, r)));
            SubstituteFont(convertMode_, g.FontCell(c, r));
            pickList(g.PropCell(c, r));
        }
        SubstituteFont(convertMode_, g.FontCol(c));
        SubstituteFont(convertMode_, g.FontFixedCol(c));
        pickList(g.PropCol(c));
    }
    for (int r = 0; r < g.RowCount(); ++r) {
        SubstituteFont(convertMode_, g.FontRow(r));
        SubstituteFont(convertMode_, g.FontFixedRow(r));
        pickList(g.PropRow(r));
    }
}

// The first branch that fits wins. TStringAlignGrid is tested before TStringGrid so that an object
// that is both gets its hints, fonts and pick lists done as well as its cells. The contents of
// trees and grids are converted just when deep is set.
void TCodeConverter::ApplyClassRow(TComponent* c, bool deep) {
    const bool texts = ModeConvertsTexts(convertMode_);
    const bool anyMode = convertMode_ >= 1 && convertMode_ <= 4;
    if (auto* lv = dynamic_cast<TListView*>(c); lv && texts) {
        ConvertListView(*lv);
    } else if (auto* tabs = dynamic_cast<TTabSet*>(c); tabs && texts) {
        // Replacing the tabs can move the current tab, so its index is put back.
        int index = tabs->TabIndex();
        tabs->Tabs().SetText(ConvertRowText(tabs->Tabs().Text()));
        tabs->SetTabIndex(index);
    } else if (auto* panel = dynamic_cast<TSelectPanel*>(c); panel && texts) {
        TStrings& hints = panel->ChildHints();
        for (int i = 0; i < hints.Count(); ++i) hints.Put(i, ConvertRowText(hints[i]));
        TStringList words;
        for (int i = 0; i < panel->BeginWords().Count(); ++i) words.Add(ConvertRowText(panel->BeginWords()[i]));
        panel->SetBeginWords(words);
        words.Clear();
        for (int i = 0; i < panel->FinalWords().Count(); ++i) words.Add(ConvertRowText(panel->FinalWords()[i]));
        panel->SetFinalWords(words);
        panel->SetHintWord(ConvertRowText(panel->HintWord()));
        ConvertListView(*panel->ListView());
    } else if (auto* combo = dynamic_cast<TComboBox*>(c); combo && texts) {
        // Runs after StyleGroup in ConvertForm, so in modes 1 and 2 a combo that became
        // csOwnerDrawVariable ends as csOwnerDrawFixed.
        if (combo->Style() != csSimple) combo->SetStyle(csOwnerDrawFixed);
        if (combo->ItemIndex() < 0 && combo->Items().Count() > 0) combo->SetItemIndex(0);
    } else if (auto* popup = dynamic_cast<TPopupMenu*>(c); popup && anyMode) {
        popup->SetOwnerDraw(true);
    } else if (auto* mainMenu = dynamic_cast<TMainMenu*>(c); mainMenu && anyMode) {
        mainMenu->SetOwnerDraw(true);
    } else if (auto* nav = dynamic_cast<TDBNavigator*>(c); nav && texts) {
        TStrings& hints = nav->Hints();
        for (int i = 0; i < hints.Count(); ++i) hints.Put(i, ConvertRowText(hints[i]));
    } else if (auto* tree = dynamic_cast<TTreeView*>(c); tree && texts && deep) {
        TTreeNodes& nodes = tree->Items();
        for (int i = 0; i < nodes.Count(); ++i) nodes.Item(i)->SetText(ConvertRowText(nodes.Item(i)->Text()));
    } else if (auto* alignGrid = dynamic_cast<TStringAlignGrid*>(c); alignGrid && texts && deep) {
        ConvertAlignGrid(*alignGrid);
    } else if (auto* grid = dynamic_cast<TStringGrid*>(c); grid && texts && deep) {
        for (int col = 0; col < grid->ColCount(); ++col)
            for (int row = 0; row < grid->RowCount(); ++row)
                grid->SetCells(col, row, ConvertRowText(grid->Cells(col, row)));
    }
}

// ---- the form

void TCodeConverter::ConvertForm(TComponent* Owner, const std::string& ExceptName, bool Deep) {
    if (!translator_ || !Owner) return;
    ConvertCaption(dynamic_cast<TControl*>(Owner));
    HintGroup(Owner);
    // These fonts belong to the global Screen, so converting one form changes them for the whole
    // application.
    SubstituteFont(convertMode_, &Screen->IconFont());
    SubstituteFont(convertMode_, &Screen->HintFont());
    SubstituteFont(convertMode_, &Screen->MenuFont());
    // Switching hints off and on again rebuilds the hint window with the new hint font.
    Application->SetShowHint(!Application->ShowHint());
    Application->SetShowHint(!Application->ShowHint());
    if (convertMode_ == 0) return;

    // Covers the components the form owns directly, the converter itself among them when the form
    // owns it. The count is fixed before the loop, so components added meanwhile are not visited.
    const int count = Owner->ComponentCount();
    for (int i = 0; i < count; ++i) {
        TComponent* c = Owner->Components(i);
        // ExceptName just switches the exceptions on; the entries come from exceptList_.
        if (!ExceptName.empty() && ApplyExceptions(c)) continue;
        // Items come before Style, and ApplyClassRow after both, so the later steps find the items
        // already converted.
        for (const char* group : {"Font", "TitleFont", "Caption", "Hint", "Items", "Lines", "Text", "Style", "Panels"})
            ApplyGroup(c, group);
        ApplyClassRow(c, Deep);
    }
}
