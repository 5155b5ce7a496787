#include "console.h"

#include "consolelog.h"

#include <cstdio>

namespace brindle {

namespace {
std::function<void(const QString &)> &observer()
{
    static std::function<void(const QString &)> o;
    return o;
}
} // namespace

bool g_echo = true;

void setConsoleEcho(bool echo) { g_echo = echo; }

void setConsoleObserver(std::function<void(const QString &)> o) { observer() = std::move(o); }

void printLine(const QString &line)
{
    ConsoleLog::instance()->append(line);
    if (observer())
        observer()(line);
    if (!g_echo)
        return;
    const QByteArray bytes = line.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool isErrorLine(QStringView line)
{
    const QLatin1String error("Error: ");
    if (line.startsWith(error))
        return true;
    const qsizetype at = line.indexOf(QLatin1String(": Error: "));
    // A serial holds no blank.
    return at > 0 && !line.left(at).contains(u' ');
}

} // namespace brindle
