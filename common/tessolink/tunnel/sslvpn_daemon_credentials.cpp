// The stand-alone client's look at a tunnel's saved credentials.
#include <cstdlib>

#include "common/tessolink/config/option_op_password.h"
#include "common/tessolink/config/option_op_support.h"
#include "common/tessolink/config/reg_util.h"
#include "common/tessolink/config/registry_layout.h"
#include "common/tessolink/tunnel/sslvpn_daemon_client.h"
#include "platform/crt/wipe_memory.h"
#include "platform/suite/utilsdll/settings_registry.h"

namespace {

namespace layout = tessolink::config::layout;
namespace options = tessolink::config::options;

bool HasText(const WCHAR* text) { return text != nullptr && text[0] != 0; }

// A user-overridable text of the profile is there; the copy is wiped, as it may be a credential.
bool HasOverridableText(const std::u16string& path, const WCHAR* name) {
    WCHAR* text = reg_get_user_overridable_stringW(path.c_str(), name);
    if (text == nullptr) return false;
    const bool has = HasText(text);
    standin::WipeMemory(text, std::char_traits<char16_t>::length(text) * sizeof(WCHAR));
    std::free(text);
    return has;
}

}  // namespace

SecureWString GetTunnelSavedPassword(const WCHAR* tunnel) { return GetUserTunnelPassword(tunnel); }

int HasTunnelSavedCredentials(const std::u16string& tunnel) {
    // A NUL inside would name another profile than the caller's.
    if (tunnel.find(u'\0') != std::u16string::npos) return 0;
    if (!options::IsUsableName(tunnel.c_str(), 1, static_cast<int>(options::kPathChars))) return 0;
    const std::u16string path = options::ChildPath(layout::kTunnelsKey, tunnel.c_str());
    if (path.empty()) return 0;
    options::ScopedKey profile(RegUtilOpenKey(HKEY_LOCAL_MACHINE, path.c_str()));
    if (!profile) return 0;
    SecureWString server;
    const bool hasServer = options::ReadProtected(profile.Get(), layout::kServer, server) && !server.empty();
    const bool hasPassword = !GetTunnelSavedPassword(tunnel.c_str()).empty();
    const bool hasCertificate = HasOverridableText(path, layout::kCertificate);
    return (hasServer && hasPassword) || hasCertificate ? 1 : 0;
}
