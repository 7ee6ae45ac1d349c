#pragma once
// A throw-away client installation whose profile asks for a traditional-Chinese user
// interface (UICodePage 950): while the object lives, ORVANE_REGISTRY points at its key
// store, so that the forms made meanwhile convert themselves as in such an installation.
#include <optional>
#include <string>

class TTraditionalProfile {
public:
    TTraditionalProfile();  // throws Exception when the folder or files cannot be made
    ~TTraditionalProfile();
    TTraditionalProfile(const TTraditionalProfile&) = delete;
    TTraditionalProfile& operator=(const TTraditionalProfile&) = delete;

private:
    std::string root_;
    std::optional<std::string> savedRegistry_;
};
