#pragma once
// TVQForm: the base form of the module's windows. Its converter adapts the form's
// texts and fonts to the installation's code page once, before the form is first shown
// (ConvertOnce); texts that a subclass sets afterwards go through the converter one by
// one, because a second ConvertForm would convert converted texts again.
#include <cstdint>

#include "platform/ui/Forms.h"
#include "uiconv/CodeConverter.h"

class TVQForm : public TForm {
public:
    // Creating the form reads the client profile; in a converting installation it loads
    // the language library too, and its load error ends the creation.
    explicit TVQForm(TComponent* AOwner = nullptr);
    ORV_CLASS(TVQForm, TForm)

    TCodeConverter* VqConverter = nullptr;  // owned by the form
    bool Converted = false;                 // the form's texts have been converted once

    void FormCreate(TComponent* Sender);
    void ConvertOnce();
    uint8_t GetConvertMode() const;

protected:
    // For subclasses, which raise OnCreate themselves once their own components exist.
    TVQForm(TComponent* AOwner, bool subclassCreates);

private:
    void Build();
};
