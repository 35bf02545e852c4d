/*
 * Holds one global pointer to the installed implementation; destroying the installed object clears
 * the pointer, destroying another leaves it.
 */
#include "accountprompts/accountprompts.h"

namespace HVX {

namespace {
    AccountPrompts *installed = nullptr;
}

AccountPrompts::~AccountPrompts()
{
    if (installed == this) {
        installed = nullptr;
    }
}

AccountPrompts *AccountPrompts::instance()
{
    return installed;
}

void AccountPrompts::setInstance(AccountPrompts *prompts)
{
    installed = prompts;
}

}
