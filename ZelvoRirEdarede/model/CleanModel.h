#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zelvo::app {

class AppModel;

// The junk scan, the cleanup wizard and the last clean's result.
class CleanModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Reached through AppModel")

public:
    explicit CleanModel(AppModel& app, QObject* parent = nullptr);

private:
    AppModel& m_app;
};

} // namespace zelvo::app
