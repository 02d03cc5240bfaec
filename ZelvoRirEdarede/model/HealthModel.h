#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zelvo::app {

class AppModel;

// Hardware and permission status, the health report, the assistant's check and bubble, the alert.
class HealthModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Reached through AppModel")

public:
    explicit HealthModel(AppModel& app, QObject* parent = nullptr);

private:
    AppModel& m_app;
};

} // namespace zelvo::app
