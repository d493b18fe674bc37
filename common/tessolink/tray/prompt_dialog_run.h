// DoModal for the prompt dialogs: open, run on the process's modal runner, and end a dialog that the
// runner closed as its Cancel would.
#pragma once

#include "platform/mfc/dialog_runner.h"

namespace tessolink::tray {

template <class Dialog>
INT_PTR RunPromptDialog(Dialog& dialog) {
    dialog.OnInitDialog();
    const INT_PTR result = standin::mfc::RunModal(dialog);
    if (dialog.Result() == 0) dialog.OnCancel();
    return result;
}

// A press a model handled: the result once the dialog has ended.
inline bool EndedWith(int dialogResult, INT_PTR& result) {
    result = dialogResult;
    return dialogResult != 0;
}

}  // namespace tessolink::tray
