// SPDX-License-Identifier: Apache-2.0
// A stand-in for adb.exe, aapt2.exe and other tools on Windows. Copied under
// the tool's name, it appends to "<its own path>.log":
//   RUN / EXE <its path> / LINE <the command line it was given> / [arg]... / END
// (UTF-8, one argument a line, so empty and blank-holding arguments show),
// then, once no "<its path>.gate" exists, writes "<its path>.out" to standard
// output and "<its path>.err" to standard error unchanged, and exits with the
// number in "<its path>.code"; "<its path>.<first argument>.out" (.err,
// .code) answers that command instead, and with "<its path>.<first
// argument>.stay" the run then goes on until it is ended.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <cwchar>
#include <string>

namespace {

std::string utf8(const wchar_t *text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

std::string readAll(const std::wstring &path)
{
    std::string content;
    FILE *file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return content;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        content.append(buffer, got);
    std::fclose(file);
    return content;
}

void writeAll(HANDLE to, const std::string &bytes)
{
    DWORD written = 0;
    if (!bytes.empty())
        WriteFile(to, bytes.data(), DWORD(bytes.size()), &written, nullptr);
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    wchar_t self[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, self, DWORD(std::size(self)));
    const std::wstring me(self, length);

    std::string log = "RUN\nEXE " + utf8(me.c_str()) + "\nLINE " + utf8(GetCommandLineW()) + "\n";
    for (int i = 1; i < argc; ++i)
        log += "[" + utf8(argv[i]) + "]\n";
    // One write for the run, so that runs that overlap do not mix their lines.
    if (FILE *file = _wfopen((me + L".log").c_str(), L"ab")) {
        std::fwrite(log.data(), 1, log.size(), file);
        std::fclose(file);
    }

    // A run that must not answer yet: it waits while "<its path>.gate" exists.
    while (GetFileAttributesW((me + L".gate").c_str()) != INVALID_FILE_ATTRIBUTES)
        Sleep(20);

    // The answer for this first argument ("<its path>.<arg>.out"), or the general one.
    const std::wstring own = argc > 1 ? me + L"." + argv[1] : me;
    const auto answer = [&](const wchar_t *suffix) {
        const bool specific = GetFileAttributesW((own + suffix).c_str()) != INVALID_FILE_ATTRIBUTES;
        return readAll((specific ? own : me) + suffix);
    };
    writeAll(GetStdHandle(STD_OUTPUT_HANDLE), answer(L".out"));
    writeAll(GetStdHandle(STD_ERROR_HANDLE), answer(L".err"));
    const std::string code = answer(L".code");
    // A run that goes on, as `adb track-devices` does, until it is ended.
    if (GetFileAttributesW((own + L".stay").c_str()) != INVALID_FILE_ATTRIBUTES)
        Sleep(INFINITE);

    if (FILE *file = _wfopen((me + L".log").c_str(), L"ab")) {
        std::fputs("END\n", file);
        std::fclose(file);
    }
    return code.empty() ? 0 : std::atoi(code.c_str());
}
