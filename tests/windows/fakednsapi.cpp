// SPDX-License-Identifier: Apache-2.0
// A stand-in for the DNS-SD functions of Windows' dnsapi.dll: it answers
// browses, resolves and A-record queries from instances and hosts that the
// test sets through the FakeDns* functions, and calls back on a thread of
// its own, as Windows does. The test can hold that thread before a
// callback, to cancel or delete while the callback is due. Built a second
// time as fakednsapi_old.dll with DnsQuery_W and DnsFree only, as the
// dnsapi.dll of Windows before 1809 (and Wine's) has.
// The DnsService* functions speak UTF-16 only: the W records throughout.
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <windns.h>

#include <condition_variable>
#include <cwchar>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#define FAKE_EXPORT extern "C" __declspec(dllexport)

namespace {

constexpr DNS_STATUS requestPending = 9506; // DNS_REQUEST_PENDING

struct Instance {
    std::wstring fullName; // as announced
    std::wstring host;
    WORD port = 0;
};

struct Browse {
    std::wstring queryName; // "_type._tcp.local"
    PDNS_SERVICE_BROWSE_CALLBACK callback = nullptr;
    void *context = nullptr;
    bool open = true;
};

struct Resolve {
    bool open = true;
};

std::wstring lower(std::wstring text)
{
    for (wchar_t &c : text)
        c = wchar_t(towlower(c));
    return text;
}

class Fake {
public:
    static Fake &instance()
    {
        static auto *fake = new Fake; // its thread may outlive static destruction
        return *fake;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::wstring, Instance> instances;             // by lower-case full name
    std::map<std::wstring, std::vector<IP4_ADDRESS>> hosts; // by lower-case name
    std::map<ULONG_PTR, Browse> browses;
    std::map<ULONG_PTR, Resolve> resolves;
    ULONG_PTR lastId = 0;
    DNS_STATUS refuseBrowse = 0;
    LONG resolveCalls = 0;
    // Callbacks still let through before the thread holds; -1: never holds.
    LONG passes = -1;
    bool waiting = false;
    bool delivering = false;

    // Runs `task` on the callback thread, after the tasks before it. Called with the lock held.
    void queue(std::function<void()> task)
    {
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        m_tasks.push_back(std::move(task));
        changed.notify_all();
    }
    bool idle() const { return m_tasks.empty() && !delivering; }

    // The instances of a browse's type, as its PTR records name them.
    static bool ofType(const std::wstring &fullName, const std::wstring &queryName)
    {
        const std::wstring suffix = L"." + lower(queryName);
        return fullName.size() > suffix.size()
            && fullName.compare(fullName.size() - suffix.size(), suffix.size(), suffix) == 0;
    }

private:
    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return !m_tasks.empty(); });
            if (passes == 0) {
                waiting = true;
                changed.notify_all();
                changed.wait(lock, [this] { return passes != 0; });
                waiting = false;
            }
            if (passes > 0)
                --passes;
            std::function<void()> task = std::move(m_tasks.front());
            m_tasks.pop_front();
            delivering = true;
            lock.unlock();
            task();
            lock.lock();
            delivering = false;
            changed.notify_all();
        }
    }

    std::deque<std::function<void()>> m_tasks;
    std::thread m_thread;
};

wchar_t *copy(const std::wstring &text) { return _wcsdup(text.c_str()); }

DNS_RECORDW *newRecord(const std::wstring &name, WORD type, DWORD ttl)
{
    auto *record = static_cast<DNS_RECORDW *>(calloc(1, sizeof(DNS_RECORDW)));
    record->pName = copy(name);
    record->wType = type;
    record->dwTtl = ttl;
    return record;
}

DNS_RECORDW *aRecords(const std::wstring &name, const std::vector<IP4_ADDRESS> &addresses)
{
    DNS_RECORDW *first = nullptr;
    DNS_RECORDW **next = &first;
    for (IP4_ADDRESS address : addresses) {
        DNS_RECORDW *record = newRecord(name, DNS_TYPE_A, 120);
        record->wDataLength = sizeof(DNS_A_DATA);
        record->Data.A.IpAddress = address;
        *next = record;
        next = &record->pNext;
    }
    return first;
}

// What a browse hears of one instance: its PTR record (TTL 0 when it
// goes), and beside it the host's A records, which a browse ignores.
void queueAnnouncement(Fake &fake, ULONG_PTR browseId, const std::wstring &fullName, bool gone)
{
    const Browse &browse = fake.browses[browseId];
    std::vector<IP4_ADDRESS> addresses;
    if (const auto instance = fake.instances.find(lower(fullName)); instance != fake.instances.end() && !gone)
        addresses = fake.hosts[lower(instance->second.host)];
    fake.queue([callback = browse.callback, context = browse.context, queryName = browse.queryName, fullName, gone,
                addresses] {
        DNS_RECORDW *ptr = newRecord(queryName, DNS_TYPE_PTR, gone ? 0 : 4500);
        ptr->wDataLength = sizeof(DNS_PTR_DATAW);
        ptr->Data.PTR.pNameHost = copy(fullName);
        ptr->pNext = aRecords(fullName, addresses);
        callback(ERROR_SUCCESS, context, ptr);
    });
}

std::vector<IP4_ADDRESS> parseAddresses(const char *text)
{
    std::vector<IP4_ADDRESS> addresses;
    const char *p = text;
    while (p && *p) {
        unsigned a = 0, b = 0, c = 0, d = 0;
        int used = 0;
        if (sscanf(p, "%u.%u.%u.%u%n", &a, &b, &c, &d, &used) != 4)
            break;
        const BYTE bytes[4] = {BYTE(a), BYTE(b), BYTE(c), BYTE(d)};
        IP4_ADDRESS address;
        memcpy(&address, bytes, 4);
        addresses.push_back(address);
        p += used;
        if (*p == ',')
            ++p;
    }
    return addresses;
}

} // namespace

// --- What the test sets ---

FAKE_EXPORT void WINAPI FakeDnsReset()
{
    Fake &fake = Fake::instance();
    const std::lock_guard lock(fake.mutex);
    fake.instances.clear();
    fake.hosts.clear();
    fake.refuseBrowse = 0;
    fake.resolveCalls = 0;
}

// Comma-separated IPv4 addresses of `host`.
FAKE_EXPORT void WINAPI FakeDnsSetHost(const wchar_t *host, const char *addresses)
{
    Fake &fake = Fake::instance();
    const std::lock_guard lock(fake.mutex);
    fake.hosts[lower(host)] = parseAddresses(addresses);
}

// An instance ("Phone._adb-tls-connect._tcp.local") comes: every browse of its type hears of it.
FAKE_EXPORT void WINAPI FakeDnsAnnounce(const wchar_t *fullName, const wchar_t *host, WORD port)
{
    Fake &fake = Fake::instance();
    const std::lock_guard lock(fake.mutex);
    fake.instances[lower(fullName)] = Instance{fullName, host, port};
    for (const auto &[id, browse] : fake.browses) {
        if (browse.open && Fake::ofType(lower(fullName), browse.queryName))
            queueAnnouncement(fake, id, fullName, false);
    }
}

FAKE_EXPORT void WINAPI FakeDnsWithdraw(const wchar_t *fullName)
{
    Fake &fake = Fake::instance();
    const std::lock_guard lock(fake.mutex);
    fake.instances.erase(lower(fullName));
    for (const auto &[id, browse] : fake.browses) {
        if (browse.open && Fake::ofType(lower(fullName), browse.queryName))
            queueAnnouncement(fake, id, fullName, true);
    }
}

// The next browse is refused with `status`.
FAKE_EXPORT void WINAPI FakeDnsRefuseBrowse(DNS_STATUS status)
{
    Fake &fake = Fake::instance();
    const std::lock_guard lock(fake.mutex);
    fake.refuseBrowse = status;
}

// The callback thread makes `passes` more callbacks, then stops before the
// next one until this is called again; -1 lets every callback through.
FAKE_EXPORT void WINAPI FakeDnsHoldAfter(LONG passes)
{
    Fake &fake = Fake::instance();
    const std::lock_guard lock(fake.mutex);
    fake.passes = passes;
    fake.changed.notify_all();
}

// Whether the held thread has a callback due.
FAKE_EXPORT BOOL WINAPI FakeDnsWaiting()
{
    Fake &fake = Fake::instance();
    const std::lock_guard lock(fake.mutex);
    return fake.waiting;
}

// Waits until every callback that is due has been made (not while it holds).
FAKE_EXPORT void WINAPI FakeDnsDrain()
{
    Fake &fake = Fake::instance();
    std::unique_lock lock(fake.mutex);
    fake.changed.wait(lock, [&fake] { return fake.idle(); });
}

FAKE_EXPORT LONG WINAPI FakeDnsResolveCalls()
{
    Fake &fake = Fake::instance();
    const std::lock_guard lock(fake.mutex);
    return fake.resolveCalls;
}

// Browses not cancelled and resolves neither answered nor cancelled.
FAKE_EXPORT LONG WINAPI FakeDnsOpenRequests()
{
    Fake &fake = Fake::instance();
    const std::lock_guard lock(fake.mutex);
    LONG open = 0;
    for (const auto &[id, browse] : fake.browses)
        open += browse.open ? 1 : 0;
    for (const auto &[id, resolve] : fake.resolves)
        open += resolve.open ? 1 : 0;
    return open;
}

// --- dnsapi.dll ---

FAKE_EXPORT DNS_STATUS WINAPI DnsQuery_W(PCWSTR name, WORD type, DWORD, PIP4_ARRAY, PDNS_RECORD *result, PVOID *)
{
    *result = nullptr;
    Fake &fake = Fake::instance();
    const std::lock_guard lock(fake.mutex);
    const auto host = fake.hosts.find(lower(name));
    if (host == fake.hosts.end())
        return DNS_ERROR_RCODE_NAME_ERROR;
    if (type != DNS_TYPE_A || host->second.empty())
        return DNS_INFO_NO_RECORDS;
    *result = aRecords(name, host->second);
    return ERROR_SUCCESS;
}

FAKE_EXPORT VOID WINAPI DnsFree(PVOID data, DNS_FREE_TYPE type)
{
    if (type != DnsFreeRecordList) {
        free(data);
        return;
    }
    for (auto *record = static_cast<DNS_RECORDW *>(data); record;) {
        DNS_RECORDW *next = record->pNext;
        free(record->pName);
        if (record->wType == DNS_TYPE_PTR)
            free(record->Data.PTR.pNameHost);
        free(record);
        record = next;
    }
}

#ifndef FAKE_DNSAPI_OLD

FAKE_EXPORT DNS_STATUS WINAPI DnsServiceBrowse(PDNS_SERVICE_BROWSE_REQUEST request, PDNS_SERVICE_CANCEL cancel)
{
    Fake &fake = Fake::instance();
    const std::lock_guard lock(fake.mutex);
    if (fake.refuseBrowse) {
        const DNS_STATUS status = fake.refuseBrowse;
        fake.refuseBrowse = 0;
        return status;
    }
    if (request->Version != DNS_QUERY_REQUEST_VERSION1 || !request->QueryName || !request->pBrowseCallback)
        return ERROR_INVALID_PARAMETER;
    const ULONG_PTR id = ++fake.lastId;
    fake.browses[id] = Browse{request->QueryName, request->pBrowseCallback, request->pQueryContext, true};
    cancel->reserved = reinterpret_cast<PVOID>(id);
    for (const auto &[name, instance] : fake.instances) {
        if (Fake::ofType(name, request->QueryName))
            queueAnnouncement(fake, id, instance.fullName, false);
    }
    return requestPending;
}

FAKE_EXPORT DNS_STATUS WINAPI DnsServiceBrowseCancel(PDNS_SERVICE_CANCEL cancel)
{
    Fake &fake = Fake::instance();
    const std::lock_guard lock(fake.mutex);
    const auto browse = fake.browses.find(reinterpret_cast<ULONG_PTR>(cancel->reserved));
    if (browse == fake.browses.end() || !browse->second.open)
        return ERROR_INVALID_PARAMETER;
    browse->second.open = false;
    // A callback queued before still comes; then the one that ends it.
    fake.queue([callback = browse->second.callback, context = browse->second.context] {
        callback(ERROR_CANCELLED, context, nullptr);
    });
    return ERROR_SUCCESS;
}

FAKE_EXPORT DNS_STATUS WINAPI DnsServiceResolve(PDNS_SERVICE_RESOLVE_REQUEST request, PDNS_SERVICE_CANCEL cancel)
{
    Fake &fake = Fake::instance();
    const std::lock_guard lock(fake.mutex);
    if (request->Version != DNS_QUERY_REQUEST_VERSION1 || !request->QueryName || !request->pResolveCompletionCallback)
        return ERROR_INVALID_PARAMETER;
    ++fake.resolveCalls;
    const ULONG_PTR id = ++fake.lastId;
    fake.resolves[id] = Resolve{};
    cancel->reserved = reinterpret_cast<PVOID>(id);
    const std::wstring fullName = request->QueryName;
    // Answered from what is known when the answer is made, cancelled or not.
    fake.queue([&fake, id, fullName, callback = request->pResolveCompletionCallback, context = request->pQueryContext] {
        PDNS_SERVICE_INSTANCE answer = nullptr;
        {
            const std::lock_guard lock(fake.mutex);
            fake.resolves[id].open = false;
            const auto instance = fake.instances.find(lower(fullName));
            if (instance != fake.instances.end()) {
                answer = static_cast<PDNS_SERVICE_INSTANCE>(calloc(1, sizeof(DNS_SERVICE_INSTANCE)));
                answer->pszInstanceName = copy(fullName);
                answer->pszHostName = copy(instance->second.host);
                answer->wPort = instance->second.port;
                const std::vector<IP4_ADDRESS> &addresses = fake.hosts[lower(instance->second.host)];
                if (!addresses.empty()) {
                    answer->ip4Address = static_cast<IP4_ADDRESS *>(malloc(sizeof(IP4_ADDRESS)));
                    *answer->ip4Address = addresses.front();
                }
            }
        }
        callback(answer ? ERROR_SUCCESS : DWORD(DNS_ERROR_RCODE_NAME_ERROR), context, answer);
    });
    return requestPending;
}

FAKE_EXPORT DNS_STATUS WINAPI DnsServiceResolveCancel(PDNS_SERVICE_CANCEL cancel)
{
    Fake &fake = Fake::instance();
    const std::lock_guard lock(fake.mutex);
    const auto resolve = fake.resolves.find(reinterpret_cast<ULONG_PTR>(cancel->reserved));
    if (resolve == fake.resolves.end() || !resolve->second.open)
        return ERROR_INVALID_PARAMETER;
    resolve->second.open = false;
    return ERROR_SUCCESS;
}

FAKE_EXPORT VOID WINAPI DnsServiceFreeInstance(PDNS_SERVICE_INSTANCE instance)
{
    if (!instance)
        return;
    free(instance->pszInstanceName);
    free(instance->pszHostName);
    free(instance->ip4Address);
    free(instance);
}

#endif
