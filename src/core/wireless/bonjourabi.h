// SPDX-License-Identifier: Apache-2.0
#pragma once

// The part of Bonjour's dns_sd.h interface that the dns_sd backend uses,
// for Windows, where dnssd.dll is loaded at run time and no SDK is needed
// to build. The Linux build checks these values against Avahi's dns_sd.h.

#include <cstdint>

#ifdef _WIN32
// The calling convention is part of every function and callback type below. On 32-bit x86,
// __stdcall has the called function remove its arguments from the stack, so a callback or function
// pointer declared without it would leave the stack wrong after the call. The macro is empty
// elsewhere, where the platform's default convention applies.
#define BRINDLE_DNSSD_API __stdcall
#else
#define BRINDLE_DNSSD_API
#endif

// A macro in dns_sd.h too.
#ifndef kDNSServiceInterfaceIndexAny
#define kDNSServiceInterfaceIndexAny 0
#endif

namespace brindle::bonjour {

// Declared and never defined here, so a DNSServiceRef can only be held and passed on as a pointer.
// The library creates what it points to through the `sdRef` out-parameter of the starting calls,
// and RefDeallocateFunction gives it back.
struct ServiceRefData;
using DNSServiceRef = ServiceRefData *;
using DNSServiceFlags = uint32_t;
using DNSServiceErrorType = int32_t;
#ifdef _WIN32
using dnssd_sock_t = uintptr_t; // a SOCKET
#else
using dnssd_sock_t = int;
#endif

// A bit in the `flags` of a callback, to be tested with & because other bits can be set beside it:
// flags of 0x3 mean an added result with more to follow at once. Its absence marks the end of a
// batch.
inline constexpr DNSServiceFlags kDNSServiceFlagsMoreComing = 0x1;
// Set when a result appeared, clear when one went away. There is no separate flag for removal, so
// a callback with flags 0 reports a result that is gone.
inline constexpr DNSServiceFlags kDNSServiceFlagsAdd = 0x2;
// The DNS record type of an IPv4 host address, whose data is four bytes.
inline constexpr uint16_t kDNSServiceType_A = 1;
// The Internet class, which goes with the record type in a query.
inline constexpr uint16_t kDNSServiceClass_IN = 1;

// Zero is the one success value; the error codes below are all negative, so they need the signed
// type.
inline constexpr DNSServiceErrorType kDNSServiceErr_NoError = 0;
// The backend also uses this code itself, for a resolve that reports success but brings no host
// name.
inline constexpr DNSServiceErrorType kDNSServiceErr_Unknown = -65537;
inline constexpr DNSServiceErrorType kDNSServiceErr_NoSuchName = -65538;
inline constexpr DNSServiceErrorType kDNSServiceErr_NoMemory = -65539;
inline constexpr DNSServiceErrorType kDNSServiceErr_BadParam = -65540;
// The numbers are not consecutive: codes the backend has no text for are left out, and dnssdError
// prints such a code as its number.
inline constexpr DNSServiceErrorType kDNSServiceErr_BadState = -65542;
inline constexpr DNSServiceErrorType kDNSServiceErr_Unsupported = -65544;
inline constexpr DNSServiceErrorType kDNSServiceErr_Firewall = -65550;
inline constexpr DNSServiceErrorType kDNSServiceErr_Incompatible = -65551;
inline constexpr DNSServiceErrorType kDNSServiceErr_Refused = -65553;
inline constexpr DNSServiceErrorType kDNSServiceErr_NoSuchRecord = -65554;
// The Linux backend reads this one from here as well, by its qualified name, so it must stay
// outside any Windows-only block.
inline constexpr DNSServiceErrorType kDNSServiceErr_ServiceNotRunning = -65563;

using DNSServiceBrowseReply = void(BRINDLE_DNSSD_API *)(DNSServiceRef sdRef, DNSServiceFlags flags,
                                                        uint32_t interfaceIndex, DNSServiceErrorType errorCode,
                                                        const char *serviceName, const char *regtype,
                                                        const char *replyDomain, void *context);
using DNSServiceResolveReply = void(BRINDLE_DNSSD_API *)(DNSServiceRef sdRef, DNSServiceFlags flags,
                                                         uint32_t interfaceIndex, DNSServiceErrorType errorCode,
                                                         const char *fullname, const char *hosttarget, uint16_t port,
                                                         uint16_t txtLen, const unsigned char *txtRecord,
                                                         void *context);
using DNSServiceQueryRecordReply = void(BRINDLE_DNSSD_API *)(DNSServiceRef sdRef, DNSServiceFlags flags,
                                                             uint32_t interfaceIndex, DNSServiceErrorType errorCode,
                                                             const char *fullname, uint16_t rrtype, uint16_t rrclass,
                                                             uint16_t rdlen, const void *rdata, uint32_t ttl,
                                                             void *context);

using BrowseFunction = DNSServiceErrorType(BRINDLE_DNSSD_API *)(DNSServiceRef *sdRef, DNSServiceFlags flags,
                                                                uint32_t interfaceIndex, const char *regtype,
                                                                const char *domain, DNSServiceBrowseReply callBack,
                                                                void *context);
using ResolveFunction = DNSServiceErrorType(BRINDLE_DNSSD_API *)(DNSServiceRef *sdRef, DNSServiceFlags flags,
                                                                 uint32_t interfaceIndex, const char *name,
                                                                 const char *regtype, const char *domain,
                                                                 DNSServiceResolveReply callBack, void *context);
using QueryRecordFunction = DNSServiceErrorType(BRINDLE_DNSSD_API *)(DNSServiceRef *sdRef, DNSServiceFlags flags,
                                                                     uint32_t interfaceIndex, const char *fullname,
                                                                     uint16_t rrtype, uint16_t rrclass,
                                                                     DNSServiceQueryRecordReply callBack,
                                                                     void *context);
using ProcessResultFunction = DNSServiceErrorType(BRINDLE_DNSSD_API *)(DNSServiceRef sdRef);
using RefSockFDFunction = dnssd_sock_t(BRINDLE_DNSSD_API *)(DNSServiceRef sdRef);
using RefDeallocateFunction = void(BRINDLE_DNSSD_API *)(DNSServiceRef sdRef);

} // namespace brindle::bonjour
