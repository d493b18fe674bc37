// Makes the library the resource module for its own texts, and gives the host's back when asked to or at
// the latest when it goes: the host entries that show messages run under it.
#pragma once

#include "common/tessolink/resources/string_table.h"
#include "platform/mfc/resource_module.h"

namespace tessolink::session {

class ResourceModuleSwitch {
public:
    explicit ResourceModuleSwitch(bool use) : saved_(use), previous_(use ? AfxGetResourceHandle() : nullptr) {
        if (saved_) AfxSetResourceHandle(tessolink::resources::LibraryModule());
    }
    ~ResourceModuleSwitch() { Restore(); }
    ResourceModuleSwitch(const ResourceModuleSwitch&) = delete;
    ResourceModuleSwitch& operator=(const ResourceModuleSwitch&) = delete;

    void Restore() {
        if (saved_) AfxSetResourceHandle(previous_);
        saved_ = false;
    }

private:
    bool saved_;
    HINSTANCE previous_;
};

}  // namespace tessolink::session
