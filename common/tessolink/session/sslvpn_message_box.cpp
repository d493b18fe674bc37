// The engine's message boxes: shown in this process when the host shows its own windows, otherwise sent
// to the tray of the engine's user session, which answers through two global events.
//
// Waiting for the tray is bounded (user_answer_wait.h), and a post that fails, a session that is unknown
// or events that cannot be made give the negative answer at once: the call runs on the connect thread
// with the connect lock held. Both events are reset before the post, so a late answer to an earlier box
// is not taken for this one's; boxes of this process go to the tray one at a time, since the events
// cannot tell two open boxes apart.
#include <mutex>
#include <string>

#include "common/tessolink/config/reg_util.h"
#include "common/tessolink/config/registry_layout.h"
#include "common/tessolink/config/user_answer_wait.h"
#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/string_format.h"
#include "common/tessolink/session/sslvpn_base.h"
#include "common/tessolink/session/tray_message_box_record.h"
#include "common/tessolink/tunnel/tunnel_handles.h"
#include "platform/mfc/message_box.h"
#include "platform/suite/utilsdll/global_event.h"
#include "platform/suite/utilsdll/msgpipe.h"
#include "platform/win32/events.h"
#include "platform/win32/process.h"
#include "platform/win32/threads.h"
#include "platform/win32/waits.h"

namespace {

constexpr UINT kOkBoxStyle = MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL | MB_SETFOREGROUND;      // 0x11030
constexpr UINT kQuestionBoxStyle = MB_YESNO | MB_ICONEXCLAMATION | MB_SYSTEMMODAL | MB_SETFOREGROUND;  // 0x11034
static_assert(kOkBoxStyle == 0x11030 && kQuestionBoxStyle == 0x11034);

// A failed read counts as not suppressed.
bool BoxesSuppressed() {
    namespace layout = tessolink::config::layout;
    DWORD suppress = 0;
    HKEY key = RegUtilOpenKey(HKEY_LOCAL_MACHINE, layout::kVpnKey);
    if (key == nullptr) return false;
    const int read = RegUtilQueryDword(key, layout::kSuppressVpnNotification, &suppress);
    RegUtilCloseKey(key);
    return read != 0 && suppress != 0;
}

std::mutex& TrayBoxLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

// cppcheck-suppress passedByValue ; the exported signature takes the texts by value
int CSslvpnBase::OpenMessageBoxFromKesvaTray(CString caption, CString text, int okOnly) {
    const int negative = okOnly != 0 ? 1 : 0;
    if (BoxesSuppressed()) {
        SslvpnLog(1, "Message boxes are suppressed; \"%ws\" is not shown.", caption);
        return negative;
    }
    DWORD session = 0;
    if (m_bInShadowMode != 0) {
        session = m_dwShadowSessionId;
    } else if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) {
        if (m_dwRequestSource != 0) {
            SslvpnLog(0, "The session of this process is unknown (error %d); \"%ws\" is not shown.",
                      static_cast<int>(GetLastError()), caption);
            return negative;
        }
    }

    if (m_dwRequestSource == 0) {
        const int pressed = MessageBoxW(nullptr, text, caption, okOnly != 0 ? kOkBoxStyle : kQuestionBoxStyle);
        SslvpnLog(3, "Message box \"%ws\" answered %d.", caption, pressed);
        return okOnly != 0 ? 1 : (pressed == IDYES ? 1 : 0);
    }

    const std::u16string pipe = FormatWString(u"%s_%u", kTrayPipeName, session);
    const TrayMessageBoxRequest request = tessolink::session::BuildTrayMessageBoxRequest(caption.View(), text.View(),
                                                                                        okOnly != 0);
    std::lock_guard<std::mutex> one(TrayBoxLock());
    tessolink::tunnel::KernelHandle yes(::CreateGlobalEvent(nullptr, TRUE, FALSE, kTrayButton1EventName));
    tessolink::tunnel::KernelHandle no(::CreateGlobalEvent(nullptr, TRUE, FALSE, kTrayButton2EventName));
    if (yes.Get() == nullptr || no.Get() == nullptr) {
        SslvpnLog(0, "The tray's answer events could not be made (error %d); \"%ws\" is not shown.",
                  static_cast<int>(GetLastError()), caption);
        return negative;
    }
    ResetEvent(yes.Get());
    ResetEvent(no.Get());
    const int posted = MsgPipe_PostMessage(pipe.c_str(), kTrayMessageBoxMessage, 0, 0, &request, sizeof request);
    if (posted != 0) {
        SslvpnLogW(0, u"The message box could not be posted to %s (%d).", pipe, posted);
        return negative;
    }

    const DWORD waitMs = tessolink::config::UserAnswerWaitMs();
    const HANDLE answers[2] = {yes.Get(), no.Get()};
    const DWORD waited = okOnly != 0 ? WaitForSingleObject(yes.Get(), waitMs)
                                     : WaitForMultipleObjects(2, answers, FALSE, waitMs);
    if (waited == WAIT_OBJECT_0) {
        ResetEvent(yes.Get());
        return 1;
    }
    if (okOnly == 0 && waited == WAIT_OBJECT_0 + 1) {
        ResetEvent(no.Get());
        return 0;
    }
    SslvpnLog(0, "The tray did not answer the message box \"%ws\" within %u s (wait %u); taken as %d.", caption,
              waitMs / 1000, waited, negative);
    return negative;
}
