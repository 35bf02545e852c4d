/*
 * Prints one line with the display version and git hash.
 */
#include "version/version.h"

#include <cstdio>

int main()
{
    std::printf("pelmordocs %s (%s)\n", qPrintable(HVX::Version::displayString()), qPrintable(HVX::Version::gitSha()));
    return 0;
}
