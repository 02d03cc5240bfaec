#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zelvo::app {

class AppModel;

// The application scan and the uninstalls.
class UninstallModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Reached through AppModel")

public:
    explicit UninstallModel(AppModel& app, QObject* parent = nullptr);

private:
    AppModel& m_app;
};

} // namespace zelvo::app
