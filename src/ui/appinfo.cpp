// SPDX-License-Identifier: Apache-2.0
#include "appinfo.h"

#include "tools/platform.h"
#include "update/update.h"

#include <QCoreApplication>
#include <QDesktopServices>

namespace {
// Hands the version texts, platform advice and setup address to the dialogs, building each QString
// on request. Ending the program goes through one function held in a static local, so
// openSetupAndQuit() and setQuitFunction() work on the same one whatever the instance.
std::function<void(int)> &quitFunction()
{
    static std::function<void(int)> quit = [](int code) { QCoreApplication::exit(code); };
    return quit;
}
} // namespace

AppInfo::AppInfo(QObject *parent)
    : QObject(parent)
{ }

QString AppInfo::currentVersionName() const { return QString::fromLatin1(brindle::AppVersionInfo::currentVersionName); }
QString AppInfo::buildLabel() const { return QString::fromLatin1(brindle::AppVersionInfo::buildLabel); }
QString AppInfo::releaseDate() const { return QString::fromLatin1(brindle::AppVersionInfo::releaseDate); }
QString AppInfo::platformSentence() const { return brindle::PlagformName::getAltText(); }
QString AppInfo::maker() const { return QString::fromLatin1(brindle::makerName); }

QString AppInfo::adbMissingAdvice() const { return brindle::platform::adbMissingAdvice(); }
QUrl AppInfo::setupUrl() const { return brindle::setupUrl(); }

void AppInfo::openSetupAndQuit()
{
    // Whether a browser opened or not, the request was answered: leave.
    QDesktopServices::openUrl(brindle::setupUrl());
    quitFunction()(0);
}

void AppInfo::setQuitFunction(std::function<void(int)> quit)
{
    // An empty function brings the default exit back, so the stored one can be called without a
    // check; calling an empty std::function would throw.
    quitFunction() = quit ? std::move(quit) : [](int code) { QCoreApplication::exit(code); };
}
