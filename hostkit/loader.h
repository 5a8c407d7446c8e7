// The six exports of libhostkit.so looked up through dlopen, as a host that loads the
// library at run time holds them (hostkit-run, the library's own test).
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <string>

#include "hostkit/hostkit.h"

namespace hostkit {

struct LoadedHostkit {
    void* handle = nullptr;
    decltype(&::DspEdit) DspEdit = nullptr;
    decltype(&::DspPopupMenu) DspPopupMenu = nullptr;
    decltype(&::Ping) Ping = nullptr;
    decltype(&::IsActive) IsActive = nullptr;
    decltype(&::GetData) GetData = nullptr;
    decltype(&::GetVersion) GetVersion = nullptr;

    // Empty when the library and all six exports were found; otherwise what went wrong.
    std::string Load(const std::string& path) {
        handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return ::dlerror();
        std::string missing;
        Find("DspEdit", DspEdit, missing);
        Find("DspPopupMenu", DspPopupMenu, missing);
        Find("Ping", Ping, missing);
        Find("IsActive", IsActive, missing);
        Find("GetData", GetData, missing);
        Find("GetVersion", GetVersion, missing);
        return missing.empty() ? missing : path + " does not export" + missing;
    }

private:
    template <typename Function>
    void Find(const char* name, Function& function, std::string& missing) {
        function = reinterpret_cast<Function>(::dlsym(handle, name));
        if (function == nullptr) missing += std::string(" ") + name;
    }
};

}  // namespace hostkit
