// The certificate warning dialog (template 4008, "Server Certificate Warning") as a model that the
// process's modal runner shows: Yes ends it with IDOK, No (the default) with 4015, closing it with
// IDCANCEL; View Certificate shows the certificate of the request that raised the warning and leaves the
// dialog open. Nothing is rendered, so making it topmost and bringing it to the front have nothing to act
// on.
#pragma once

#include <string>
#include <vector>

#include "platform/crypt/cert_context.h"
#include "platform/mfc/dialog_runner.h"

namespace tessolink::session {

inline constexpr UINT kServerCertWarningDialog = 4008;
inline constexpr int kViewCertificateButton = 4013;
inline constexpr int kYesButton = 4014;
inline constexpr int kNoButton = 4015;

class CServerCertWarning : public standin::mfc::DialogModel {
public:
    CServerCertWarning() = default;
    ~CServerCertWarning() override;
    CServerCertWarning(const CServerCertWarning&) = delete;
    CServerCertWarning& operator=(const CServerCertWarning&) = delete;

    // Keeps its own reference to the certificate shown by View Certificate.
    void SetCertContext(PCCERT_CONTEXT context);

    std::u16string Kind() const override { return u"ServerCertWarning"; }
    std::u16string Title() const override;
    std::u16string Text() const override;
    std::vector<standin::mfc::DialogButton> Buttons() const override;
    bool Press(int button, INT_PTR& result) override;
    INT_PTR ClosedResult() const override;

private:
    PCCERT_CONTEXT context_ = nullptr;
};

}  // namespace tessolink::session
