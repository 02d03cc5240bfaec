import QtQuick
import Zelvo

// A sentence a presenter built as styled runs ([{text, bold, color, opacity}]): colours named by
// their palette field follow the theme; every run is escaped, so names and paths stay text.
KitText {
    id: label

    property var runs: []

    textFormat: Text.StyledText
    wrapMode: Text.Wrap
    text: {
        let out = ""
        const runs = label.runs || []
        for (let i = 0; i < runs.length; ++i) {
            const run = runs[i]
            let color = run.color === "" ? null : (run.color.startsWith("#") ? run.color : P[run.color])
            if (color && run.opacity < 1)
                color = P.alpha(color, run.opacity)
            out += color ? Tr.colored(run.text, color, run.bold)
                         : run.bold ? Tr.bold(run.text) : Tr.plain(run.text)
        }
        return out
    }
}
