/*
 * Turns a MessageBoxW call into a dialog model and runs it on the current modal runner. The
 * style's type bits decide both the buttons offered and the result of closing without an answer,
 * so the two switches must agree on the box types. The button id that ends the dialog is the
 * call's return value.
 */
#include "platform/mfc/message_box.h"

#include <utility>

namespace standin::mfc {

MessageBoxModel::MessageBoxModel(std::u16string text, std::u16string caption, UINT style)
    : text_(std::move(text)), caption_(std::move(caption)), style_(style) {}

std::vector<DialogButton> MessageBoxModel::Buttons() const {
    // The mask drops icon and default-button flags: MB_YESNO | MB_ICONQUESTION is 0x24, which
    // leaves 4, MB_YESNO. Unlisted types get a lone OK.
    switch (style_ & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
        case MB_ABORTRETRYIGNORE:
            return {{IDABORT, u"Abort"}, {IDRETRY, u"Retry"}, {IDIGNORE, u"Ignore"}};
        case MB_YESNOCANCEL:
            return {{IDYES, u"Yes"}, {IDNO, u"No"}, {IDCANCEL, u"Cancel"}};
        case MB_YESNO:
            return {{IDYES, u"Yes"}, {IDNO, u"No"}};
        case MB_RETRYCANCEL:
            return {{IDRETRY, u"Retry"}, {IDCANCEL, u"Cancel"}};
        case MB_CANCELTRYCONTINUE:
            return {{IDCANCEL, u"Cancel"}, {IDTRYAGAIN, u"Try Again"}, {IDCONTINUE, u"Continue"}};
        default:
            return {{IDOK, u"OK"}};
    }
}

// Only an offered button ends the box: IDCANCEL on a Yes/No box returns false and leaves result
// untouched.
bool MessageBoxModel::Press(int button, INT_PTR& result) {
    for (const DialogButton& offered : Buttons()) {
        if (offered.id == button) {
            result = button;
            return true;
        }
    }
    return false;
}

// Windows closes a box through its Cancel button; boxes without one cannot be closed, so a runner that
// closes them gets the answer that commits to nothing.
INT_PTR MessageBoxModel::ClosedResult() const {
    switch (style_ & MB_TYPEMASK) {
        case MB_YESNO:
            return IDNO;
        case MB_ABORTRETRYIGNORE:
            return IDABORT;
        case MB_OKCANCEL:
        case MB_YESNOCANCEL:
        case MB_RETRYCANCEL:
        case MB_CANCELTRYCONTINUE:
            return IDCANCEL;
        default:
            return IDOK;
    }
}

}  // namespace standin::mfc

extern "C" int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT style) {
    // Null pointers are replaced first because std::u16string cannot be built from null. The owner
    // window is ignored.
    standin::mfc::MessageBoxModel model(text != nullptr ? text : u"", caption != nullptr ? caption : u"Error", style);
    return static_cast<int>(standin::mfc::RunModal(model));
}
