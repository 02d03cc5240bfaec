// One application object for every test of the interface layer, headless.
#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QStandardPaths::setTestModeEnabled(true);
    // The process-wide stores (settings, clean log) never reach the user's real data folder.
    QTemporaryDir data;
    if (qEnvironmentVariableIsEmpty("ZELVO_DATA_DIR") && data.isValid())
        qputenv("ZELVO_DATA_DIR", data.path().toUtf8());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
