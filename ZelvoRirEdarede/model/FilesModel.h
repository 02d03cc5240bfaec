#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zelvo::app {

class AppModel;

// The large-file and duplicate searches and the move of found files to the Trash.
class FilesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Reached through AppModel")

public:
    explicit FilesModel(AppModel& app, QObject* parent = nullptr);

private:
    AppModel& m_app;
};

} // namespace zelvo::app
