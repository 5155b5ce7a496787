// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

#include <stdexcept>

namespace brindle {

// An operation that cannot go on; the message says why, for the user. The
// one error type that handlers catch.
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// A tool output that lacks what the program needs from it.
class ParseError : public Failure {
public:
    using Failure::Failure;
};

// A tool that could not be started at all (missing file, not executable).
class ToolStartError : public Failure {
public:
    ToolStartError(const QString &program, const QString &reason);
    QString program;
    QString reason;
};

// The user pressed Stop: the run was ended or not started.
class Stopped : public Failure {
public:
    Stopped();
};

} // namespace brindle
