#pragma once
// The Qt 6 Widgets backend: one QWidget per windowed control. A window paints by asking
// its control to paint into a bitmap (the control's Canvas and its graphic children) and
// shows that; mouse, keyboard and focus events go back to the control.
//
// A library of its own (liborv_ui_qt.so), which a program that shows windows links and
// registers from the thread that is to own them (its main thread), or loads at run time
// and registers through its C entry OrvRegisterQtBackend (the host, which runs without
// windows where the library is not installed):
//
//     int main(int argc, char** argv) {
//         Application->Initialize(argc, argv);
//         ui::RegisterQtBackend();
//         ...
//
// The Qt application object is made on that thread when the first window is needed.
// Qt's widgets belong to that thread: windows made on any other thread are headless, and
// Qt is never touched there. Code that only links the UI layer (a batch module) never
// needs Qt.
#include "platform/ui/Backend.h"

namespace ui {

// True when a Qt application can exist here: one exists already, or a display, or
// QT_QPA_PLATFORM is set (offscreen included).
bool QtAvailable();
// Registers the Qt backend as the program's window system, owned by the calling thread.
// Without a display (QtAvailable false when a backend is first chosen) the headless
// backend serves.
void RegisterQtBackend();
// Withdraws it again (the headless backend serves from then on), and gives Qt its
// previous message handler back.
void UnregisterQtBackend();

// The file of the library and the name of its C entry, for a program that loads it.
inline constexpr const char* kQtBackendLibrary = "liborv_ui_qt.so";
inline constexpr const char* kRegisterQtBackendEntry = "OrvRegisterQtBackend";

}  // namespace ui

// RegisterQtBackend, for a program that found the library at run time.
extern "C" void OrvRegisterQtBackend();
