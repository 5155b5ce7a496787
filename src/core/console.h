#pragma once

#include <QString>

namespace brindle {

// One plain line on standard output, flushed at once so that it interleaves
// correctly with the tools' own output.
void printLine(const QString &line);

} // namespace brindle
