#pragma once
// The suite's back-end services as a batch uses them: the bits of TdmBatch::BackEndFlags
// that choose them, their program identifiers, starting one into its variant, and the two
// things the framework asks of the counter (its system settings and GetCounter).
#include <cstdint>
#include <functional>
#include <string>

#include "platform/text/StringList.h"
#include "platform/variant/Variant.h"

// The bits of TdmBatch::BackEndFlags. The counter has two bits, either of which asks for
// it; a batch that wants it sets both (bfCounter, the value 3).
enum TBackEndFlag : uint8_t {
    bfCounterBit1 = 1,
    bfCounterBit2 = 2,
    bfCounter = bfCounterBit1 | bfCounterBit2,
    bfValidator = 4,
    bfAuditor = 8,
};

inline constexpr const char* kCounterProgID = "CounterS.Class1";
inline constexpr const char* kAuditorProgID = "TransManager.TxnManager";
inline constexpr const char* kValidatorProgID = "ValidatorS.Class1";

// Creates the object registered under progID into service unless service holds one
// already, then runs then (when given). When either raises, service is emptied, the error
// goes to the alert log and the answer is false; the caller records the failure.
bool StartBackEnd(Variant& service, const std::string& progID, const std::function<void()>& then = nullptr);

// Adds the counter's system settings for the company to settings as name=value texts
// (GetSysInfo: row 0 the names, row 1 the values, one column per setting). An empty
// answer adds nothing. Errors of the call pass on.
void LoadSysSettings(const Variant& counter, const std::string& companyID, TStringList& settings);

// The counter's GetCounter(name, parameters) in the context [companyID, dataBaseName].
// Errors of the call pass on.
Variant CallCounterFunction(const Variant& counter, const std::string& name, const Variant& parameters,
                            const std::string& companyID, const std::string& dataBaseName);
