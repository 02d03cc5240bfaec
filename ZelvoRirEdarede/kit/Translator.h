#pragma once

#include <QTranslator>

namespace zelvo::app {

// Answers `qsTr` in the views from the application's own translation tables, so a view writes
// `qsTr("设置")` and the engine's retranslation after a language switch re-reads every such text.
// Texts that are not keys of the tables (Qt's own strings) are left to Qt.
class I18nTranslator : public QTranslator {
    Q_OBJECT

public:
    using QTranslator::QTranslator;

    // Installs the one translator into the application (once).
    static void install();

    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;

    // Whether a source text is a key of the tables.
    static bool isKey(const QString& sourceText);
    // Whether a text is written in the source language (holds Chinese characters).
    static bool isSourceText(const QString& text);
};

} // namespace zelvo::app
