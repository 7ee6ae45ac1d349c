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

    TCodeConverter* VqConverter = nullptr;  // owned by the form; none only when it was optional
    bool Converted = false;                 // the form's texts have been converted once

    void FormCreate(TComponent* Sender);
    void ConvertOnce();
    uint8_t GetConvertMode() const;

protected:
    // For subclasses, which raise OnCreate themselves once their own components exist.
    // With converterOptional, a converter that cannot be made (a language library that
    // does not load) leaves the form without one: its texts stay as designed, and the
    // error goes to the alert log. Only for a form that no one will see.
    TVQForm(TComponent* AOwner, bool subclassCreates, bool converterOptional = false);

private:
    void Build(bool converterOptional);
};
