#pragma once

#include <QObject>
#include <QString>

namespace zelvo {

// The one view-model every page binds to; lives on the main thread for the whole process.
class AppModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY languageChanged)

public:
    static AppModel& shared();

    QString windowTitle() const;

signals:
    void languageChanged();

private:
    AppModel() = default;
};

} // namespace zelvo
