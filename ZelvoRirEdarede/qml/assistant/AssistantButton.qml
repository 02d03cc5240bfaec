import QtQuick

// The assistant's place at the foot of the sidebar: empty until the assistant is built.
Item {
    objectName: "assistantButton"
    implicitWidth: 64
    implicitHeight: 64
}
