// One application object for every test of the interface layer, headless.
#include <QApplication>
#include <QStandardPaths>
#include <QThreadPool>

#include "support/Task.h"

#include "QmlProblems.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <unistd.h>

int main(int argc, char** argv)
{
    // Headless, unless a test that needs a desktop platform names one.
    const QByteArray platform = qgetenv("ZELVO_TEST_QPA");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
    qputenv("QT_QUICK_BACKEND", "software");
    // Texts compare against the source language unless a test picks another one.
    qputenv("LANGUAGE", "zh_CN");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    // A QML warning or error fails the test that caused it.
    zelvo::test::installQmlProblemHandler();
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // A flow a test left running (a hardware refresh started by showing a window) finishes its
    // engine call before the process tears down the engines' shared state.
    zelvo::app::workerPool().waitForDone(60000);
    QThreadPool::globalInstance()->waitForDone(60000);
    // The program ends as the application does (main.cpp's endProcess): once the workers are done,
    // without tearing the window system down under views and singletons still alive.
    std::fflush(nullptr);
    ::_exit(status);
}
