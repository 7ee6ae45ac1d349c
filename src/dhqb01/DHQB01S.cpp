// The library's main block: the controller's unit has named its controller class while
// the library loaded; this names the batch class that the controller creates.
#include "dhqb01/DHQB01.h"
#include "moduleapi/DLLBaseSvrCtrller.h"

namespace {

struct ModuleStart {
    ModuleStart() { dmBatchClass = BatchClassOf<TdmDHQB01>(); }
};
const ModuleStart moduleStart;

}  // namespace
