/*
 * Answers the firewall COM calls from the machine's firewall fact. CreateFirewallObject makes the
 * policy or the manager object when the fact has it; from the manager, get_LocalPolicy and then
 * get_CurrentProfile lead to the profile that gives the enabled state. The objects store no
 * answers but ask for the fact in each call, so the fact, not the object, carries the state. Each
 * step of the manager's path makes a new object that the caller must release.
 */
#include "platform/com/netfw.h"

#include "platform/com/com_object.h"
#include "platform/com/machine_facts_firewall.h"

namespace standin::com {
namespace {

// Passes the stored VARIANT_BOOL on unchanged, so a scripted 1 arrives as 1 and not as
// VARIANT_TRUE, which is -1. On failure the caller's variable is not written.
HRESULT Give(const facts::FirewallAnswer& answer, VARIANT_BOOL* enabled) {
    if (enabled == nullptr) {
        return E_POINTER;
    }
    if (FAILED(answer.result)) {
        return answer.result;
    }
    *enabled = answer.value;
    return S_OK;
}

class Policy2 final : public Object<INetFwPolicy2> {
public:
    Policy2() : Object(IID_INetFwPolicy2) {}
    HRESULT get_FirewallEnabled(NET_FW_PROFILE_TYPE2 profileType, VARIANT_BOOL* enabled) override {
        // If the fact has gone since the object was created, the default answers: S_OK with
        // VARIANT_FALSE.
        const auto fact = facts::Firewall().policy2.value_or(facts::FirewallPolicy2Fact{});
        switch (profileType) {
            case NET_FW_PROFILE2_DOMAIN:
                return Give(fact.domain, enabled);
            case NET_FW_PROFILE2_PRIVATE:
                return Give(fact.privateProfile, enabled);
            case NET_FW_PROFILE2_PUBLIC:
                return Give(fact.publicProfile, enabled);
        }
        // The profile types are separate bits, but one call asks for one profile: 0x3, domain and
        // private together, matches no case.
        return E_INVALIDARG;
    }
};

facts::FirewallManagerFact ManagerFact() {
    return facts::Firewall().manager.value_or(facts::FirewallManagerFact{});
}

// A new object for the out-parameter, unless the fact scripts the call's failure.
template <class Made, class Interface>
HRESULT HandOut(HRESULT scripted, Interface** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    // The out-pointer is already null here, so a scripted failure leaves no stale pointer with the
    // caller. A scripted success code other than S_OK is reported as S_OK.
    if (FAILED(scripted)) {
        return scripted;
    }
    *out = new Made();
    return S_OK;
}

class Profile final : public Object<INetFwProfile> {
public:
    Profile() : Object(IID_INetFwProfile) {}
    HRESULT get_FirewallEnabled(VARIANT_BOOL* enabled) override { return Give(ManagerFact().enabled, enabled); }
};

class LocalPolicy final : public Object<INetFwPolicy> {
public:
    LocalPolicy() : Object(IID_INetFwPolicy) {}
    HRESULT get_CurrentProfile(INetFwProfile** profile) override {
        return HandOut<Profile>(ManagerFact().currentProfile, profile);
    }
};

class Manager final : public Object<INetFwMgr> {
public:
    Manager() : Object(IID_INetFwMgr) {}
    HRESULT get_LocalPolicy(INetFwPolicy** localPolicy) override {
        return HandOut<LocalPolicy>(ManagerFact().localPolicy, localPolicy);
    }
};

}  // namespace

bool IsFirewallClass(REFCLSID clsid) {
    return clsid == CLSID_NetFwPolicy2 || clsid == CLSID_NetFwMgr;
}

HRESULT CreateFirewallObject(REFCLSID clsid, DWORD context, REFIID iid, void** object) {
    // The context is a bit mask, so in-process combined with other contexts is accepted.
    if ((context & CLSCTX_INPROC_SERVER) == 0) {
        return REGDB_E_CLASSNOTREG;
    }
    // One copy serves both the registration check and the scripted result, so the two cannot
    // disagree.
    const facts::FirewallFact fact = facts::Firewall();
    IUnknown* created = nullptr;
    if (clsid == CLSID_NetFwPolicy2 && fact.policy2) {
        if (FAILED(fact.policy2->create)) {
            return fact.policy2->create;
        }
        created = static_cast<INetFwPolicy2*>(new Policy2());
    } else if (clsid == CLSID_NetFwMgr && fact.manager) {
        if (FAILED(fact.manager->create)) {
            return fact.manager->create;
        }
        created = static_cast<INetFwMgr*>(new Manager());
    } else {
        return REGDB_E_CLASSNOTREG;
    }
    const HRESULT hr = created->QueryInterface(iid, object);
    // QueryInterface took a reference for the caller; this drops the one from creation. When the
    // interface is not supported, it was the last one and the object goes away.
    created->Release();
    return hr;
}

}  // namespace standin::com
