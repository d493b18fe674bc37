#include "common/tessolink/session/sslvpn_base.h"

std::u16string CSslvpnBase::GetErrorMsgFromKvg() { return std::u16string(m_strKvgErrorText.View()); }
