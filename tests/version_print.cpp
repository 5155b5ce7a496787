// SPDX-License-Identifier: Apache-2.0
// Prints the version constants the program is built with, for version-check.sh.
#include "update/updatemanifest.h"

#include <cstdio>

int main()
{
    std::printf("%s %d\n", brindle::AppVersionInfo::currentVersionName, brindle::AppVersionInfo::buildNumber);
    return 0;
}
