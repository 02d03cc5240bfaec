import QtQuick
import Zelvo

// The window-wide confirmation: the pending `UIState` request in the confirmation dialog. The
// request shown stays on screen while the layer fades, even once it has been taken.
ConfirmModal {
    id: dialog

    objectName: "pendingConfirm"

    function take() {
        if (!UIState.hasConfirm)
            return
        dialog.requestId = UIState.confirmId
        dialog.title = UIState.confirmTitle
        dialog.message = UIState.confirmMessage
        dialog.confirmText = UIState.confirmText
        dialog.danger = UIState.confirmDanger
    }

    busy: UIState.confirmBusy
    onConfirmed: (requestId) => UIState.confirmPending(requestId)
    onCancelled: UIState.cancelConfirm()

    Connections {
        target: UIState
        function onConfirmChanged() { dialog.take() }
    }

    Component.onCompleted: dialog.take()
}
