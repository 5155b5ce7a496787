// SPDX-License-Identifier: Apache-2.0
// Prints each argument through the program's console function: how its
// lines reach a pipe on Windows.
#include "tools/console.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (const QString &line : arguments)
        brindle::printLine(line);
    return 0;
}
