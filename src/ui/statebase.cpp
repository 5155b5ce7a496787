#include "statebase.h"

#include "console.h"
#include "parsers.h"
#include "toolrunner.h"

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
