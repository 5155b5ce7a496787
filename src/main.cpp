// SPDX-License-Identifier: Apache-2.0
#include "app.h"

// Passes the arguments on; what runBrindle returns becomes the exit status.
int main(int argc, char *argv[]) { return runBrindle(argc, argv); }
