// Windows Firewall's COM objects as far as the host check asks them: the firewall policy (INetFwPolicy2),
// whether the firewall is on for a profile, and the older firewall manager (INetFwMgr) with its local
// policy's current profile. Both are in-process classes, answered from the machine's "firewall" fact
// (machine_facts_firewall.h) at each call; without that fact neither class is registered, as on a machine
// without the firewall service's objects.
// Reproduced: REGDB_E_CLASSNOTREG for an absent class or another context than in-process, E_POINTER for
// null out-parameters, the scripted failures of each call, raw VARIANT_BOOL answers.
// Left out: IDispatch, rules, services, authorised applications and every property the host check does
// not read.
#pragma once

#include "platform/com/com.h"

enum NET_FW_PROFILE_TYPE2 : int32_t {
    NET_FW_PROFILE2_DOMAIN = 0x1,
    NET_FW_PROFILE2_PRIVATE = 0x2,
    NET_FW_PROFILE2_PUBLIC = 0x4,
};

inline constexpr CLSID CLSID_NetFwPolicy2 = {0xE2B3C97F, 0x6AE1, 0x41AC, {0x81, 0x7A, 0xF6, 0xF9, 0x21, 0x66, 0xD7, 0xDD}};
inline constexpr IID IID_INetFwPolicy2 = {0x98325047, 0xC671, 0x4174, {0x8D, 0x81, 0xDE, 0xFC, 0xD3, 0xF0, 0x31, 0x86}};
inline constexpr CLSID CLSID_NetFwMgr = {0x304CE942, 0x6E39, 0x40D8, {0x94, 0x3A, 0xB9, 0x13, 0xC4, 0x0C, 0x9C, 0xD4}};
inline constexpr IID IID_INetFwMgr = {0xF7898AF5, 0xCAC4, 0x4632, {0xA2, 0xEC, 0xDA, 0x06, 0xE5, 0x11, 0x1A, 0xF2}};
inline constexpr IID IID_INetFwPolicy = {0xD46D2478, 0x9AC9, 0x4008, {0x9D, 0xC7, 0x55, 0x63, 0xCE, 0x55, 0x36, 0xCC}};
inline constexpr IID IID_INetFwProfile = {0x174A0DDA, 0xE9F9, 0x449D, {0x99, 0x3B, 0x21, 0xAB, 0x66, 0x7C, 0xA4, 0x56}};

struct INetFwPolicy2 : IUnknown {
    virtual HRESULT get_FirewallEnabled(NET_FW_PROFILE_TYPE2 profileType, VARIANT_BOOL* enabled) = 0;
};

struct INetFwProfile : IUnknown {
    virtual HRESULT get_FirewallEnabled(VARIANT_BOOL* enabled) = 0;
};

struct INetFwPolicy : IUnknown {
    virtual HRESULT get_CurrentProfile(INetFwProfile** profile) = 0;
};

struct INetFwMgr : IUnknown {
    virtual HRESULT get_LocalPolicy(INetFwPolicy** localPolicy) = 0;
};

namespace standin::com {

// True for the two classes of this header.
bool IsFirewallClass(REFCLSID clsid);
// CoCreateInstance for them: the object as `iid`, or REGDB_E_CLASSNOTREG / the scripted failure.
HRESULT CreateFirewallObject(REFCLSID clsid, DWORD context, REFIID iid, void** object);

}  // namespace standin::com
