// SPDX-License-Identifier: Apache-2.0
// A stand-in for Bonjour's dnssd.dll, loaded by the program at run time
// where Windows' own DNS-SD is missing. Like Bonjour, each reference has a
// socket that turns readable when an answer waits; DNSServiceProcessResult
// then makes that one callback, on the caller's thread. It answers from the
// instances and hosts that the test sets with FakeBonjourAnnounce.
#include <winsock2.h>

#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The C linkage keeps C++ name mangling out of the exports, so that a program loading the DLL at
// run time can look functions up by name.
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#define DNSSD_API __stdcall

namespace {

using DNSServiceFlags = uint32_t;
using DNSServiceErrorType = int32_t;
constexpr DNSServiceFlags moreComing = 0x1;
constexpr DNSServiceFlags add = 0x2;
constexpr DNSServiceErrorType noSuchName = -65538;
constexpr DNSServiceErrorType unknown = -65537;

// What a caller holds for one browse, resolve or query. newRef() makes it, the DNSService* call
// hands it out through `out`, and it lives until DNSServiceRefDeallocate. The caller watches
// `reader`; `writer` only makes it readable.
struct Ref {
    SOCKET reader = INVALID_SOCKET;
    SOCKET writer = INVALID_SOCKET;
    std::deque<std::function<void()>> answers;

    // An answer waits: one byte on the socket for each.
    void queue(std::function<void()> answer)
    {
        // The answer goes in before its byte, so a readable socket means that the deque already
        // holds something to deliver.
        answers.push_back(std::move(answer));
        const char byte = 1;
        send(writer, &byte, 1, 0);
    }
};

using BrowseReply = void(DNSSD_API *)(Ref *, DNSServiceFlags, uint32_t, DNSServiceErrorType, const char *, const char *,
                                      const char *, void *);
using ResolveReply = void(DNSSD_API *)(Ref *, DNSServiceFlags, uint32_t, DNSServiceErrorType, const char *,
                                       const char *, uint16_t, uint16_t, const unsigned char *, void *);
using QueryReply = void(DNSSD_API *)(Ref *, DNSServiceFlags, uint32_t, DNSServiceErrorType, const char *, uint16_t,
                                     uint16_t, uint16_t, const void *, uint32_t, void *);

struct Instance {
    std::string type; // "_adb-tls-connect._tcp"
    std::string host;
    uint16_t port = 0;
};
// Nothing guards these maps with a lock. The key is the instance name alone, so announcing a name
// again under another type replaces the first entry.
std::map<std::string, Instance> instances;          // by instance name
std::map<std::string, std::vector<uint32_t>> hosts; // addresses in network order

// A connected pair of loopback sockets: Windows has no socketpair().
bool makePair(Ref *ref)
{
    // Winsock is started once per process, on the first pair; later calls reuse the stored result,
    // a failure included.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started)
        return false;
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    // Port 0 in `address` lets the system pick a free port. getsockname then writes the chosen
    // port back into `address`, which the connect below needs.
    bool ok = listener != INVALID_SOCKET && bind(listener, reinterpret_cast<sockaddr *>(&address), size) == 0
        && listen(listener, 1) == 0 && getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size) == 0;
    if (ok) {
        ref->writer = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // This can finish before accept() is called, on the same thread, because the listener's
        // backlog takes the connection.
        ok = connect(ref->writer, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    if (ok) {
        ref->reader = accept(listener, nullptr, nullptr);
        ok = ref->reader != INVALID_SOCKET;
    }
    // The listener serves for one connection only; the accepted pair stays open without it.
    if (listener != INVALID_SOCKET)
        closesocket(listener);
    return ok;
}

Ref *newRef()
{
    auto *ref = new Ref;
    if (!makePair(ref)) {
        delete ref;
        return nullptr;
    }
    return ref;
}

// Lets a browse match whether or not the caller ends the type with a dot: "_x._tcp." and "_x._tcp"
// both give "_x._tcp".
std::string withoutDot(std::string text)
{
    while (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

} // namespace

// --- What the test sets ---

FAKE_EXPORT void __stdcall FakeBonjourReset()
{
    // Browse and query answers already queued are unaffected, as they carry copies of the names
    // and addresses.
    instances.clear();
    hosts.clear();
}

// Comma-separated IPv4 addresses of `host`.
FAKE_EXPORT void __stdcall FakeBonjourSetHost(const char *host, const char *addresses)
{
    // A new list replaces the host's old one; null or empty text leaves the host with no
    // addresses.
    std::vector<uint32_t> &list = hosts[host];
    list.clear();
    for (const char *p = addresses; p && *p;) {
        unsigned a = 0, b = 0, c = 0, d = 0;
        int used = 0;
        // %n stores how many characters were read and does not count towards the 4. For a
        // nine-character address and a comma, p moves by 9, then by 1. Malformed text ends the
        // loop but keeps the addresses before it.
        if (sscanf(p, "%u.%u.%u.%u%n", &a, &b, &c, &d, &used) != 4)
            break;
        // Bytes laid out in the order of the text are in network order on any machine.
        const unsigned char bytes[4] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b),
                                        static_cast<unsigned char>(c), static_cast<unsigned char>(d)};
        uint32_t address;
        memcpy(&address, bytes, 4);
        list.push_back(address);
        p += used;
        if (*p == ',')
            ++p;
    }
}

// Known to browses started from now on.
FAKE_EXPORT void __stdcall FakeBonjourAnnounce(const char *name, const char *type, const char *host, uint16_t port)
{
    // The type is stored as given, and a browse strips only its own type, so it has to come
    // without a trailing dot.
    instances[name] = Instance{type, host, port};
}

// --- dnssd.dll ---

FAKE_EXPORT DNSServiceErrorType DNSSD_API DNSServiceBrowse(Ref **out, DNSServiceFlags, uint32_t interfaceIndex,
                                                           const char *regtype, const char *, BrowseReply callback,
                                                           void *context)
{
    Ref *ref = newRef();
    if (!ref)
        return unknown;
    *out = ref;
    // With no match the call still succeeds, and the reference just stays silent.
    for (const auto &[name, instance] : instances) {
        if (instance.type == withoutDot(regtype)) {
            // The strings are copied into the answer because it runs later, when the map entry may
            // be gone.
            ref->queue([=, name = name, type = instance.type] {
                callback(ref, add, interfaceIndex, 0, name.c_str(), (type + ".").c_str(), "local.", context);
            });
        }
    }
    return 0;
}

FAKE_EXPORT DNSServiceErrorType DNSSD_API DNSServiceResolve(Ref **out, DNSServiceFlags, uint32_t interfaceIndex,
                                                            const char *name, const char *, const char *,
                                                            ResolveReply callback, void *context)
{
    Ref *ref = newRef();
    if (!ref)
        return unknown;
    *out = ref;
    const auto instance = instances.find(name);
    // An unknown name is not a failure of the call: it returns 0, and the error arrives through
    // the callback like any other answer.
    if (instance == instances.end()) {
        ref->queue([=] { callback(ref, 0, interfaceIndex, noSuchName, nullptr, nullptr, 0, 0, nullptr, context); });
        return 0;
    }
    const std::string host = instance->second.host;
    // Port 5555 (0x15B3) is passed as 0xB315 on a little-endian machine.
    const uint16_t port = htons(instance->second.port); // in network order, as Bonjour gives it
    ref->queue([=] { callback(ref, 0, interfaceIndex, 0, name, host.c_str(), port, 0, nullptr, context); });
    return 0;
}

FAKE_EXPORT DNSServiceErrorType DNSSD_API DNSServiceQueryRecord(Ref **out, DNSServiceFlags, uint32_t interfaceIndex,
                                                                const char *fullname, uint16_t rrtype, uint16_t rrclass,
                                                                QueryReply callback, void *context)
{
    Ref *ref = newRef();
    if (!ref)
        return unknown;
    *out = ref;
    // The name must match the one given to FakeBonjourSetHost exactly, case and dots included. An
    // unknown host yields an empty list, hence no callback.
    const std::vector<uint32_t> addresses = hosts[fullname];
    for (size_t i = 0; i < addresses.size(); ++i) {
        const uint32_t address = addresses[i];
        // Every address but the last announces another: two addresses give flags 0x3, then 0x2.
        const DNSServiceFlags flags = add | (i + 1 < addresses.size() ? moreComing : 0);
        const std::string name = fullname;
        // `address` is captured by value, so the pointer passed on refers to the answer's own copy
        // and is valid only during the callback.
        ref->queue(
            [=] { callback(ref, flags, interfaceIndex, 0, name.c_str(), rrtype, rrclass, 4, &address, 120, context); });
    }
    return 0;
}

FAKE_EXPORT DNSServiceErrorType DNSSD_API DNSServiceProcessResult(Ref *ref)
{
    char byte;
    // Taking one byte per answer keeps the socket readable while more wait: after one call, three
    // queued answers leave two bytes. On a blocking socket, a call with nothing queued waits here.
    if (recv(ref->reader, &byte, 1, 0) != 1 || ref->answers.empty())
        return unknown;
    // Moved out of the reference first, since the callback may deallocate it; `ref` must not be
    // touched after the answer runs.
    const std::function<void()> answer = std::move(ref->answers.front());
    ref->answers.pop_front();
    answer();
    return 0;
}

FAKE_EXPORT uintptr_t DNSSD_API DNSServiceRefSockFD(Ref *ref) { return ref->reader; }

// Answers not yet delivered are dropped with the reference, without a callback.
FAKE_EXPORT void DNSSD_API DNSServiceRefDeallocate(Ref *ref)
{
    closesocket(ref->reader);
    closesocket(ref->writer);
    delete ref;
}
