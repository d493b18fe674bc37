// The classes of the last login's error code that the host asks about after a failed connection.
#include <algorithm>
#include <initializer_list>

#include "common/tessolink/session/sslvpn_base.h"

namespace {

int OneOf(int code, std::initializer_list<int> codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end() ? 1 : 0;
}

}  // namespace

// A refused password is a credential error only when no token was asked for: then the token was wrong.
int CSslvpnBase::IsCredentialError() { return m_nLastError == -7200 && m_bTokenRequested == 0 ? 1 : 0; }

int CSslvpnBase::IsCookieError() { return OneOf(m_nLastError, {-7213}); }

int CSslvpnBase::IsQorSnError() { return OneOf(m_nLastError, {-7211, -7007}); }

int CSslvpnBase::IsKvgError() { return OneOf(m_nLastError, {-455}); }

int CSslvpnBase::IsInternalError() {
    return OneOf(m_nLastError, {-20101, -20102, -20103, -20105, -20106, -20107, -20199});
}

int CSslvpnBase::IsHostCheckError() { return OneOf(m_nLastError, {-7003, -7004, -7005, -7006}); }

int CSslvpnBase::IsTokenError() { return OneOf(m_nLastError, {-7105, -7203}); }
