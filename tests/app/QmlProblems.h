#pragma once

#include <QString>
#include <QStringList>

namespace zelvo::test {

// Every warning or error of QML or Qt Quick fails the running test (the handler is installed by
// the tests' main). A test that provokes such messages on purpose collects them instead, for
// the scope of one of these, and checks them itself.
class CollectQmlProblems {
public:
    CollectQmlProblems();
    ~CollectQmlProblems();
    CollectQmlProblems(const CollectQmlProblems&) = delete;
    CollectQmlProblems& operator=(const CollectQmlProblems&) = delete;

    QStringList messages() const;
    void clear();
};

// Installs the failing handler; called once by main().
void installQmlProblemHandler();

} // namespace zelvo::test
