// TVQForm: the base form of the suite's windows, whose texts its converter adapts once.
#include "batch/VQForm.h"

#include <exception>

#include "controls/ControlTexts.h"
#include "profile/AlertLog.h"

TVQForm::TVQForm(TComponent* AOwner) : TVQForm(AOwner, true) { DoCreate(); }

TVQForm::TVQForm(TComponent* AOwner, bool, bool converterOptional) : TForm(AOwner) { Build(converterOptional); }

void TVQForm::Build(bool converterOptional) {
    SetName("VQForm");
    SetCaption("VQForm");
    // The base form's resource gives its outer size; its windows give their client area.
    SetWidth(400);
    SetHeight(191);
    SetColor(clBtnFace);
    // Designed in GB like the windows built on it, also where the system is Big5.
    Font().SetName(DesignedText("宋体"));
    Font().SetHeight(-13);
    SetKeyPreview(true);
    SetPosition(poScreenCenter);
    SetScaled(false);
    SetShowHint(true);
    OnCreate = [this](TComponent* Sender) { FormCreate(Sender); };

    try {
        VqConverter = new TCodeConverter(this);
    } catch (const std::exception& e) {
        if (!converterOptional) throw;
        WriteErrorReport(&e, "TVQForm.FormCreate", "A window no one sees keeps its texts as designed");
        return;
    }
    VqConverter->SetName("VqConverter");
    VqConverter->SetDesignType(dtClient);
}

void TVQForm::FormCreate(TComponent*) { Converted = false; }

void TVQForm::ConvertOnce() {
    if (!Converted && VqConverter) VqConverter->ConvertForm(this, "", true);
    Converted = true;
}

uint8_t TVQForm::GetConvertMode() const { return VqConverter ? VqConverter->ConvertMode() : 0; }
