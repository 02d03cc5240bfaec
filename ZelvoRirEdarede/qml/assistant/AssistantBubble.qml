import QtQuick

// The assistant's speech bubble: empty until the assistant is built. The root view places it at
// the bottom left, right of the sidebar.
Item {
    objectName: "assistantBubble"
    implicitWidth: 330
    implicitHeight: 0
}
