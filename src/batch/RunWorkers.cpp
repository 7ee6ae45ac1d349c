// The host's choice of workers for a run.
#include "batch/RunWorkers.h"

#include "platform/core/Exception.h"
#include "platform/os/System.h"
#include "platform/text/AnsiText.h"
#include "platform/text/FloatText.h"

int RequestedRunWorkers() {
    const std::string value = text::Trim(os::GetEnv(kRunWorkersEnv));
    if (value.empty()) return 1;
    const std::optional<int32_t> n = text::TryStrToInt(value);
    if (!n || *n < 1 || *n > kMaxRunWorkers)
        throw Exception(std::string(kRunWorkersEnv) + " must be a whole number of workers from 1 to " +
                        std::to_string(kMaxRunWorkers) + ", not \"" + value + "\" !!");
    return *n;
}
