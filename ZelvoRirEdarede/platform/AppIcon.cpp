#include "platform/AppIcon.h"

#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include <future>

namespace zelvo::app::AppIcon {

namespace {

// Every size decoded, on a thread of its own: the icon is asked for at the start, but its pictures
// are needed only once a window or the status item is made.
std::vector<QImage> decodeAll()
{
    std::vector<QImage> images;
    for (const int size : sizes()) {
        QImage image = QImageReader(QStringLiteral(":/icons/%1-%2.png").arg(QLatin1String(name)).arg(size)).read();
        if (image.size() != QSize(size, size))
            continue;
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
        images.push_back(std::move(image));
    }
    return images;
}

// Hands every question to the icon of the decoded pictures, waiting for them the first time.
class DecodedIconEngine : public QIconEngine {
public:
    explicit DecodedIconEngine(std::shared_future<std::vector<QImage>> images) : m_images(std::move(images)) {}

    QIconEngine* clone() const override { return new DecodedIconEngine(m_images); }
    QString key() const override { return QStringLiteral("zelvo-app-icon"); }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override { return icon().pixmap(size, mode, state); }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override { return icon().availableSizes(mode, state); }
    bool isNull() override { return icon().isNull(); }
    void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override { icon().addPixmap(pixmap, mode, state); }
    void addFile(const QString& fileName, const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        icon().addFile(fileName, size, mode, state);
    }

private:
    QIcon& icon()
    {
        if (!m_built) {
            m_built = true;
            for (const QImage& image : m_images.get())
                m_icon.addPixmap(QPixmap::fromImage(image));
        }
        return m_icon;
    }

    std::shared_future<std::vector<QImage>> m_images;
    QIcon m_icon;
    bool m_built = false;
};

} // namespace

const std::vector<int>& sizes()
{
    // X sends every size to the server with each window's creation (over a megabyte with the 256
    // and 512 px ones, converted and copied on the main thread before the window could appear);
    // a desktop that draws a window's icon larger takes it from the installed theme.
    static const std::vector<int> all{16, 22, 24, 32, 48, 64, 128};
    return all;
}

QIcon icon()
{
    static const QIcon built(new DecodedIconEngine(std::async(std::launch::async, decodeAll).share()));
    return built;
}

} // namespace zelvo::app::AppIcon
