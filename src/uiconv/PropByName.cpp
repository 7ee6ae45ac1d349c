// A component's published text properties read and written by name.
#include "uiconv/PropByName.h"

#include "platform/text/AnsiText.h"

std::string GetStrPropByName(TComponent* Component, std::string_view PropName) {
    if (!Component || PropName.empty()) return std::string();
    auto info = GetPropInfo(Component, PropName);
    if (!info || !IsTextKind(info->Kind) || !info->GetStr) return std::string();
    return info->GetStr();
}

void SetStrPropByName(TComponent* Component, std::string_view PropName, const std::string& Value) {
    if (!Component || PropName.empty()) return;
    auto info = GetPropInfo(Component, PropName);
    if (!info || !IsTextKind(info->Kind) || !info->SetStr) return;
    info->SetStr(Value);
}

bool HasPropOfType(TComponent* Component, std::string_view PropName, std::string_view TypeName) {
    if (PropName.empty() || !Component) return false;
    auto info = GetPropInfo(Component, PropName);
    if (!info) return false;
    // The type name is a short string: anything past 255 characters is not part of it.
    return text::SameText(info->TypeName, TypeName.substr(0, 255));
}
