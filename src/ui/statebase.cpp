#include "statebase.h"

#include "console.h"
#include "parsers.h"
#include "toolrunner.h"

#include <QPointer>

void StateBase::reportError(const QString &text)
{
    const QString line = QStringLiteral("Error: ") + text;
    brindle::printLine(line);
    emit transientMessage(line);
}

QString StateBase::describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const brindle::ToolStartError &e) {
        return e.message();
    } catch (const brindle::Failure &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

void StateBase::reportException(const std::exception_ptr &error)
{
    reportError(describe(error));
}

QCoro::Task<std::optional<brindle::ToolResult>> StateBase::runOrReport(QString program, QStringList arguments)
{
    QPointer self(this);
    try {
        co_return co_await brindle::runTool(program, arguments);
    } catch (...) {
        if (self)
            self->reportException(std::current_exception());
    }
    co_return std::nullopt;
}
