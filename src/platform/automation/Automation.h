#pragma once
// Automation objects created by program identifier and called late-bound by name, our
// stand-in for in-process COM servers.
//
// Registration lives in the machine key store (os::KeyStore, $ORVANE_REGISTRY):
//   [HKEY_CLASSES_ROOT\CounterS.Class1]
//   InprocServer=/opt/orvane/lib/libcounters.so
// A relative InprocServer path is taken relative to the folder of the key store file, so
// that an installation can be moved as a whole.
//
// The library exports the factory
//   extern "C" AutomationObject* OrvCreateObject(const char* progID);
// which answers a new object (allocated with new) for every identifier it serves and
// nullptr for the others; identifiers arrive as the caller spelled them and compare
// without regard to case; it may raise an Exception when the object cannot be made.
// The library stays loaded while any object created from it lives.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/variant/Variant.h"


// The factory every automation library exports under kFactoryName.
using OrvCreateObjectProc = AutomationObject* (*)(const char* progID);
inline constexpr const char* kFactoryName = "OrvCreateObject";
// The key store section of a program identifier and its value naming the library.
inline constexpr const char* kClassesRoot = "HKEY_CLASSES_ROOT";
inline constexpr const char* kInprocServerValue = "InprocServer";

// Creates the object registered under progID (compared without regard to case).
std::shared_ptr<AutomationObject> CreateOleObject(const std::string& progID);

// The library registered for progID as an absolute path, or "" when not registered.
std::string FindInprocServer(const std::string& progID);

// Calls method on the automation object held by object. An object variant that is empty
// or holds anything but an automation object raises EOleError. Errors the method raises
// reach the caller as errors of the same kind and message made here, so that they stay
// valid when the caller releases the object (and with it the library) while handling
// them; call objects through OleInvoke rather than Invoke for that reason.
Variant OleInvoke(const Variant& object, std::string_view method, std::vector<Variant>& args);
