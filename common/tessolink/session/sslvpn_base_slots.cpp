// The base versions of the virtual slots: no prompts and no shadow mode. The tray's engine overrides them.
#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/session/sslvpn_base.h"

void CSslvpnBase::UpdateConnectingStatus(DWORD code) { SslvpnLog(3, "dwConnectingStatusCode=%lu", code); }

int CSslvpnBase::GetRSANewPin(CString, CString&, CString) { return 0; }

int CSslvpnBase::GetNewPin(CString, CString&, CString, int, int*) { return 0; }

int CSslvpnBase::GetProxyAuthenticationInformation(CString&, CString&, const CString&, int&, CString) { return 0; }

int CSslvpnBase::GetTokenCode(CString, CString&, DWORD*, CString) { return 0; }

int CSslvpnBase::IsProxyAuthDlgCancelClicked() { return 0; }

void CSslvpnBase::SetProxyAuthDlgCancelClicked(int) {}

int CSslvpnBase::IsShadowMode(DWORD&) { return 0; }

void CSslvpnBase::CancelGetTokenCode() {}
