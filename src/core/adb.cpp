/*
 * Builds the adb argument list for a package dump and hands back the tool's result without
 * checking whether the run failed.
 */
#include "adb.h"

#include "parsers.h"
#include "platform.h"

namespace brindle {

QCoro::Task<ToolResult> dumpPackage(QString serial, QString packageName)
{
    if (!isValidPackageName(packageName))
        throw Failure(refusedPackageName(packageName));
    const QStringList args{QStringLiteral("-s"),      serial,     QStringLiteral("shell"), QStringLiteral("dumpsys"),
                           QStringLiteral("package"), packageName};
    co_return co_await runTool(platform::adbPath(), args);
}

} // namespace brindle
