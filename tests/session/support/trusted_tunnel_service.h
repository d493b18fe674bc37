// The in-process tunnel service's double runs as the test's own user: the tunnel-service account
// setting names that user, so that the engine's agent trusts the pipe.
#pragma once

#include <gtest/gtest.h>

#include "common/tessolink/tunnel/tunnel_service_account.h"
#include "tests/options/options_fixture.h"

namespace sessiontest {

inline void TrustTheTestUsersTunnelService() {
    options_fixture::ActAs admin(options_fixture::kAdminSid, options_fixture::Role::Administrator);
    options_fixture::Key key(RegUtilCreateKeyA(HKEY_LOCAL_MACHINE, tessolink::tunnel::kTunnelServiceAccountKey));
    ASSERT_EQ(RegUtilSetStringA(key.Get(), tessolink::tunnel::kTunnelServiceAccountValue, options_fixture::kSelfSid),
              1);
}

}  // namespace sessiontest
