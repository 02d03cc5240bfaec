/*
 * Qt's messages pass through one handler, which sorts out those that count as QML problems and
 * either stores them or fails the test, then hands every message on to the handler installed
 * before. The mutex guards the counter and the list.
 */
#include "QmlProblems.h"

#include "support/QmlMessages.h"

#include <gtest/gtest.h>

#include <mutex>

namespace zelvo::test {

namespace {

std::mutex lock;
int collecting = 0;
QStringList collected;
QtMessageHandler previous = nullptr;

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (app::QmlMessages::counts(type, context, message)) {
        bool failing = false;
        {
            std::lock_guard guard(lock);
            if (collecting > 0)
                collected << message;
            else
                failing = true;
        }
        // Reported after the lock is released: a Qt message raised meanwhile would re-enter the
        // handler, and std::mutex is not recursive.
        if (failing)
            ADD_FAILURE() << "QML or Qt Quick reported a problem: " << message.toStdString();
    }
    if (previous)
        previous(type, context, message);
}

} // namespace

CollectQmlProblems::CollectQmlProblems()
{
    std::lock_guard guard(lock);
    // Only the outermost collector empties the list; a nested one shares it.
    if (collecting++ == 0)
        collected.clear();
}

CollectQmlProblems::~CollectQmlProblems()
{
    std::lock_guard guard(lock);
    --collecting;
}

QStringList CollectQmlProblems::messages() const
{
    std::lock_guard guard(lock);
    return collected;
}

void CollectQmlProblems::clear()
{
    std::lock_guard guard(lock);
    collected.clear();
}

void installQmlProblemHandler()
{
    // A second call would store the handler as its own predecessor, and it would call itself
    // without end.
    previous = qInstallMessageHandler(handler);
}

} // namespace zelvo::test
