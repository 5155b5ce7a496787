// SPDX-License-Identifier: Apache-2.0
#pragma once

// The controls of the stand-in dnsapi.dll (fakednsapi.cpp), taken from the
// same loaded DLL that the backend under test uses.
#include <QCoreApplication>
#include <QDir>
#include <QString>

#include <qt_windows.h>
#include <windns.h>

struct FakeDns {
    static QString path() { return QCoreApplication::applicationDirPath() + QStringLiteral("/fakednsapi.dll"); }
    // The DLL of Windows before 1809: no DnsService* functions.
    static QString oldPath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/fakednsapi_old.dll"); }
    static QString absentPath()
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/no-such-dnssd.dll");
    }

    FakeDns()
    {
        const HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path()).utf16()));
        ok = module && get(module, reset, "FakeDnsReset") && get(module, setHost, "FakeDnsSetHost")
            && get(module, announce, "FakeDnsAnnounce") && get(module, withdraw, "FakeDnsWithdraw")
            && get(module, refuseBrowse, "FakeDnsRefuseBrowse") && get(module, holdAfter, "FakeDnsHoldAfter")
            && get(module, waiting, "FakeDnsWaiting") && get(module, drain, "FakeDnsDrain")
            && get(module, resolveCalls, "FakeDnsResolveCalls") && get(module, openRequests, "FakeDnsOpenRequests");
    }

    bool ok = false;
    void(WINAPI *reset)() = nullptr;
    void(WINAPI *setHost)(const wchar_t *host, const char *addresses) = nullptr;
    void(WINAPI *announce)(const wchar_t *fullName, const wchar_t *host, WORD port) = nullptr;
    void(WINAPI *withdraw)(const wchar_t *fullName) = nullptr;
    void(WINAPI *refuseBrowse)(DNS_STATUS status) = nullptr;
    void(WINAPI *holdAfter)(LONG passes) = nullptr;
    BOOL(WINAPI *waiting)() = nullptr;
    void(WINAPI *drain)() = nullptr;
    LONG(WINAPI *resolveCalls)() = nullptr;
    LONG(WINAPI *openRequests)() = nullptr;

    // Every callback due has been made and what it posted to this thread has run.
    void settle() const
    {
        drain();
        QCoreApplication::sendPostedEvents();
    }

private:
    template<typename F>
    static bool get(HMODULE module, F &target, const char *name)
    {
        target = reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(module, name)));
        return target != nullptr;
    }
};
