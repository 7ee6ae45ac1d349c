#pragma once
// TCodeConverter: adapts a form, at run time, to the user-interface code page of the
// installation. Forms are designed with simplified-Chinese texts in GB (936); in a
// traditional-Chinese installation (mode 2) their texts are converted to Big5 (950) and
// their fonts get the Big5 charset; a GB interface on a Big5 system (mode 4) keeps its
// texts and forces GB fonts. The characters themselves are converted by the language
// library; this unit decides which texts and fonts are touched, in which order.
//
//   mode 0  nothing (no language library is loaded)
//   mode 1  Big5 -> GB texts, SimSun charset 134     (never produced by the profiles)
//   mode 2  GB -> Big5 texts, SimSun charset 136
//   mode 3  texts unchanged, SimSun charset 136      (never produced by the profiles)
//   mode 4  texts unchanged, SimSun charset 134
//
// On a system whose code page is UTF-8 ("65001") every text of the process is UTF-8, the
// forms' designed texts too. There the conversions stay within UTF-8 (mode 2 simplified
// to traditional characters, mode 1 back), through the library's UTF-8 exports, which it
// must then have; fonts get SimSun with the default charset, through which 8-bit texts
// are shown in the process code page (a Chinese charset would show them as GB or Big5);
// and a form's caption is converted like the other texts, since such a system shows every
// character in a title bar. GB and Big5 systems keep the table above as it is.
//
// ConvertForm is not repeatable: a second run converts converted texts again. Texts set
// after the first conversion go one by one through ConvertCaption and ConvertValue.
// It also changes process-wide objects (the screen's icon, hint and menu fonts and the
// application's hint window), so two conversions must not run at the same time.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/text/StringList.h"
#include "platform/ui/Controls.h"
#include "platform/variant/Variant.h"

class TTranslator;
class TListView;
class TStringAlignGrid;

enum TDesignType { dtClient, dtServer };

class TCodeConverter : public TComponent {
public:
    // Reads the client profile (the server profile is never read at creation, because a
    // stored DesignType arrives only afterwards) and, when the mode is not 0, loads the
    // language library; its load error ends the creation.
    explicit TCodeConverter(TComponent* AOwner = nullptr);
    ~TCodeConverter() override;
    ORV_CLASS(TCodeConverter, TComponent)

    // Owner and the components it owns directly. ExceptName, when not empty, switches
    // the exception list on; Deep adds tree nodes and grid cells.
    void ConvertForm(TComponent* Owner, const std::string& ExceptName, bool Deep);
    // The control's text GB -> Big5 when the system code page is exactly "950"; on a
    // UTF-8 system converted in the mode, as the form's other texts are.
    void ConvertCaption(TControl* Control);
    Variant ConvertValue(const Variant& Value);
    Variant ConvertValueAs(uint8_t Mode, const Variant& Value);
    void SubstituteFont(uint8_t Mode, TFont* Font);

    TDesignType DesignType() const noexcept { return designType_; }
    void SetDesignType(TDesignType v) noexcept { designType_ = v; }
    uint8_t ConvertMode() const noexcept { return convertMode_; }
    uint8_t DBConvertMode() const noexcept { return dbConvertMode_; }
    const std::string& SystemCodePage() const noexcept { return systemCodePage_; }
    const std::string& UICodePage() const noexcept { return uiCodePage_; }
    const std::string& DBCodePage() const noexcept { return dbCodePage_; }
    // Entries "component name" + #3 + "group names to leave alone".
    TStrings& ExceptList() noexcept { return exceptList_; }
    bool HasTranslator() const noexcept { return translator_ != nullptr; }

    void PublishProperties(TPropList& p) override;

private:
    void ReadProfile();
    bool Utf8System() const noexcept { return systemCodePage_ == "65001"; }
    // A text in mode 1 or 2 through the library, by the system's code page.
    std::string Translate(uint8_t mode, const std::string& s);
    std::string ConvertText(const std::string& s);  // in ConvertMode, through ConvertValueAs
    std::string ConvertRowText(const std::string& s);  // class rows: "" never reaches the library
    Variant ConvertArray(uint8_t mode, const Variant& value);
    void ConvertStrings(TStrings& list);

    void FontGroup(TComponent* c, const char* prop);
    void CaptionGroup(TComponent* c);
    void HintGroup(TComponent* c);
    void ItemsGroup(TComponent* c);
    void LinesGroup(TComponent* c);
    void StyleGroup(TComponent* c);
    void PanelsGroup(TComponent* c);
    void ApplyGroup(TComponent* c, const std::string& group);
    bool ApplyExceptions(TComponent* c);
    void ApplyClassRow(TComponent* c, bool deep);
    void ConvertListView(TListView& lv);
    void ConvertAlignGrid(TStringAlignGrid& g);

    std::unique_ptr<TTranslator> translator_;
    std::string systemCodePage_ = "936";
    std::string uiCodePage_ = "936";
    std::string dbCodePage_ = "936";
    uint8_t convertMode_ = 0;
    uint8_t dbConvertMode_ = 0;
    TDesignType designType_ = dtClient;
    TStringList exceptList_;
};
