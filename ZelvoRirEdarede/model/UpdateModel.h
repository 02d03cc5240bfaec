#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zelvo::app {

class AppModel;

// The update check, its announcements, the download and the install.
class UpdateModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Reached through AppModel")

public:
    explicit UpdateModel(AppModel& app, QObject* parent = nullptr);

private:
    AppModel& m_app;
};

} // namespace zelvo::app
