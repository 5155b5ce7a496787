// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <functional>

class QQmlApplicationEngine;

// Starts Brindle's window and runs the event loop; `loaded` sees the engine
// once the window exists (benchmarks hook the first frame there).
int runBrindle(int argc, char *argv[], const std::function<void(QQmlApplicationEngine &)> &loaded = {});
