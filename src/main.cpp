#include "app.h"

int main(int argc, char *argv[]) { return runBrindle(argc, argv); }
