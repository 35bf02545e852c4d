#pragma once

#include "account/account.h"
#include "cmd/cmdoptions.h"

namespace HVX {

// What one run of the console program works with; callbacks that outlive a step keep their own copy.
struct SyncCTX
{
    CmdOptions options;
    AccountPtr account;
};

}
