// SPDX-License-Identifier: Apache-2.0
#include "tools/errors.h"

namespace brindle {

// Each message is stored as UTF-8, the encoding message() reads back, so a program name or system
// reason with non-ASCII letters survives.
Failure::Failure(const QString &message)
    : std::runtime_error(message.toStdString())
{ }

ToolStartError::ToolStartError(const QString &program_, const QString &reason_)
    : Failure(QStringLiteral("cannot start %1: %2").arg(program_, reason_))
    , program(program_)
    , reason(reason_)
{ }

Stopped::Stopped()
    : Failure(QStringLiteral("stopped"))
{ }

} // namespace brindle
