#include "batch/MessageHook.h"

#include <cstdio>
#include <utility>

namespace batch {
namespace {
MessageHandler& Handler() {
    static MessageHandler handler;
    return handler;
}
}  // namespace

MessageHandler SetMessageHandler(MessageHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

void ShowMessage(const std::string& text) {
    if (Handler()) {
        Handler()(text);
        return;
    }
    // The process code page is the terminal's, so the bytes go out unchanged.
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

}  // namespace batch
