#pragma once
// The five conditions of DHQB01 as the batch reads and checks them, and as it publishes
// them to hosts in DHQB01S.conditions beside its module (made from this table when the
// module is built, so that the two never part).
#include "moduleapi/BatchConditions.h"

const TBatchConditions& DHQB01Conditions();
