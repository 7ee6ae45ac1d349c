#pragma once
// Where the framework's modal messages go. The run has no desktop to show a message box
// on, so a message is handed to one handler: stderr by default, a recorder in tests, a
// message box once the host has a window system.
#include <functional>
#include <string>

namespace batch {

// Receives the message text in the process code page.
using MessageHandler = std::function<void(const std::string& text)>;

// Installs handler (an empty handler restores the default) and returns the previous one.
MessageHandler SetMessageHandler(MessageHandler handler);
void ShowMessage(const std::string& text);

}  // namespace batch
