import QtQuick
import Zelvo

// A sentence made of styled runs from a presenter ([{text, bold, color, opacity}]). A colour is a
// palette name or a fixed "#RRGGBB"; names follow the palette in force.
KitText {
    id: label

    property var runs: []

    function colorOf(name) {
        if (name.startsWith("#"))
            return Qt.color(name)
        const c = P[name]
        return c === undefined ? label.color : c
    }

    textFormat: Text.StyledText
    text: {
        let html = ""
        for (let i = 0; i < label.runs.length; ++i) {
            const run = label.runs[i]
            if (run.color === "" && run.opacity === 1)
                html += run.bold ? Tr.bold(run.text) : Tr.plain(run.text)
            else
                html += Tr.colored(run.text, P.alpha(run.color === "" ? label.color : label.colorOf(run.color), run.opacity),
                                   run.bold)
        }
        return html
    }
}
