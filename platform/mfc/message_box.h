// MessageBoxW: the box is a dialog model (its buttons from the style) run by the process's modal runner
// (dialog_runner.h). Headless, an OK box answers OK, a box with Cancel answers Cancel and a question
// without Cancel answers No.
// Left out: icons, modality, default buttons and the help button; their style bits are accepted.
#pragma once

#include "platform/mfc/dialog_runner.h"
#include "platform/win32/types.h"

#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_CANCELTRYCONTINUE 0x00000006u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONHAND 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONASTERISK 0x00000040u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_SETFOREGROUND 0x00010000u

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDTRYAGAIN 10
#define IDCONTINUE 11

namespace standin::mfc {

class MessageBoxModel : public DialogModel {
public:
    MessageBoxModel(std::u16string text, std::u16string caption, UINT style);
    std::u16string Kind() const override { return u"MessageBox"; }
    std::u16string Title() const override { return caption_; }
    std::u16string Text() const override { return text_; }
    std::vector<DialogButton> Buttons() const override;
    bool Press(int button, INT_PTR& result) override;
    INT_PTR ClosedResult() const override;
    UINT Style() const { return style_; }

private:
    std::u16string text_;
    std::u16string caption_;
    UINT style_;
};

}  // namespace standin::mfc

extern "C" int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style);
