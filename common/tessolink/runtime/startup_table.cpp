/*
 * Binds each start-up slot to the functions of the subsystem that owns it. LibraryLoad walks the
 * rows from first to last, and the clean-ups run from last to first, so a row's position is its
 * place in the order. Rows are matched to Slot by position alone: a new slot needs its row at the
 * same index. A row with a null init is passed over.
 */
#include "common/tessolink/config/native_key_query.h"
#include "common/tessolink/config/protected_value.h"
#include "common/tessolink/runtime/startup.h"
#include "common/tessolink/config/crypto_setup.h"
#include "common/tessolink/hostcheck/security_center_cache.h"
#include "common/tessolink/hostcheck/wow64.h"
#include "common/tessolink/session/login_encoding_nonce.h"
#include "common/tessolink/tray/prompt_bridge_state.h"
#include "service/KCCryptdAPI/KCCryptdAPI.h"

namespace tessolink::startup {

namespace {

// Indexed by Slot. A subsystem fills its own line.
constexpr Initialiser kTable[static_cast<int>(Slot::Count)] = {
    {"login-request seed", tessolink::session::InitEncodeNonceSeed, nullptr},
    {"string block, first pieces", nullptr, nullptr},
    {"protected-value key material", tessolink::config::ProtectedValueKeysStartup,
     tessolink::config::ProtectedValueKeysCleanup},
    {"prompt bridge strings", tessolink::tray::PromptBridgeStringsStartup, tessolink::tray::PromptBridgeStringsCleanup},
    {"native key query", tessolink::config::LookUpNativeKeyQuery, tessolink::config::ForgetNativeKeyQuery},
    {"crypto-service log", tessolink::cryptd::CryptoServiceLogStartup, CryptdLogRelease},
    {"host-check objects", tessolink::hostcheck::HostCheckObjectsStartup,
     tessolink::hostcheck::HostCheckObjectsCleanup},
    {"WOW64 entry points", tessolink::hostcheck::ResolveWow64EntryPoints, nullptr},
    {"string block, rest", nullptr, nullptr},
    {"cryptographic library set-up", tessolink::config::CryptoLibrarySetupStartup, nullptr},
};

}  // namespace

// The table is constexpr, so it is ready before any dynamic initialiser runs and can be read from
// a load hook.
const Initialiser* Table() { return kTable; }

}  // namespace tessolink::startup
