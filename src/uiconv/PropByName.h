#pragma once
// Reaching a component's published text properties by name, for code that does not
// know the component's class. None of the three reports an error: a missing component,
// an empty name, a missing property or one of another kind gives "", no write, or
// false. Errors of a property's own accessor go to the caller.
#include <string>
#include <string_view>

#include "platform/core/TypInfo.h"

// The value of a text property (short, long or wide string); "" for any other kind.
std::string GetStrPropByName(TComponent* Component, std::string_view PropName);
// Writes a text property; other kinds and missing properties are left alone.
void SetStrPropByName(TComponent* Component, std::string_view PropName, const std::string& Value);
// True when the property's declared type has exactly that name (ASCII letters folded);
// descendants and ancestors of the named type do not count.
bool HasPropOfType(TComponent* Component, std::string_view PropName, std::string_view TypeName);
