#include "kit/RasterItem.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

namespace zelvo::app {

// The items of one window that wait for a new picture. Once a frame's animations and layouts are
// done, just before the scene graph takes the pictures, they are painted side by side on several
// cores while the main thread waits (so no item changes meanwhile); each item's updatePaintNode()
// then finds its picture made. A window's
// first frame paints every card, glow and the background at once: on one core that held the main
// thread for a good part of the frame.
class RasterBatch : public QObject {
public:
    static RasterBatch* of(QQuickWindow* window)
    {
        // Kept on the window itself: the batch has no meta-object of its own for findChild().
        static constexpr const char* key = "zelvoRasterBatch";
        if (auto* batch = static_cast<RasterBatch*>(window->property(key).value<QObject*>()))
            return batch;
        auto* batch = new RasterBatch(window);
        window->setProperty(key, QVariant::fromValue<QObject*>(batch));
        return batch;
    }

    void add(RasterItem* item)
    {
        std::lock_guard guard(m_lock);
        m_items.insert(item);
    }
    void remove(RasterItem* item)
    {
        std::lock_guard guard(m_lock);
        m_items.erase(item);
    }

private:
    explicit RasterBatch(QQuickWindow* window) : QObject(window)
    {
        // On the main thread, after the frame's polish and before its synchronisation, in every
        // render loop.
        connect(window, &QQuickWindow::afterAnimating, this, &RasterBatch::paintAll, Qt::DirectConnection);
    }

    void paintAll()
    {
        std::vector<std::pair<qint64, RasterItem*>> work;
        qint64 total = 0;
        {
            std::lock_guard guard(m_lock);
            // Hidden items too: the scene graph asks for their pictures as well (an overlay built
            // ahead, a stage not shown yet), and would have them painted one by one.
            for (RasterItem* item : m_items) {
                if (!item->m_dirty || !item->m_ahead.isNull())
                    continue;
                const QSize size = item->pixelSize();
                if (size.isEmpty())
                    continue;
                const qint64 pixels = static_cast<qint64>(size.width()) * size.height();
                work.emplace_back(pixels, item);
                total += pixels;
            }
            m_items.clear();
        }
        // A few small pictures are quicker painted where they are asked for.
        // The cores this process may run on (a container or `taskset` may allow fewer than the
        // machine has): more threads than those would only take turns with the main thread.
        const int cores = std::clamp(QThread::idealThreadCount(), 1, kMaxThreads);
        if (work.size() < 2 || total < kWorthPixels || cores < 2)
            return;
        // Largest first, so no thread is left with a big one at the end.
        std::sort(work.begin(), work.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        // Each thread starts with a picture of its own (a late-starting helper would otherwise find
        // the work taken), then takes the next one left.
        const size_t threads = std::min(static_cast<size_t>(cores), work.size());
        std::atomic_size_t next = threads;
        auto paintFrom = [&](size_t first) {
            for (size_t i = first; i < work.size(); i = next++)
                work[i].second->paintAhead();
        };
        std::vector<std::thread> helpers;
        for (size_t k = 1; k < threads; ++k)
            helpers.emplace_back(paintFrom, k);
        paintFrom(0);
        for (std::thread& helper : helpers)
            helper.join();
    }

    static constexpr int kMaxThreads = 4;
    static constexpr qint64 kWorthPixels = 200000;

    std::mutex m_lock;
    std::unordered_set<RasterItem*> m_items;
};

RasterItem::RasterItem(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

RasterItem::~RasterItem()
{
    if (m_batch)
        m_batch->remove(this);
}

void RasterItem::update()
{
    m_dirty = true;
    // What was painted ahead shows the item as it was.
    m_ahead = QImage();
    if (m_batch)
        m_batch->add(this);
    QQuickItem::update();
}

QSize RasterItem::pixelSize(qreal* dpr) const
{
    const QQuickWindow* win = window();
    const qreal ratio = win ? win->effectiveDevicePixelRatio() : 1.0;
    if (dpr)
        *dpr = ratio;
    if (!win)
        return {};
    return QSize(static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio)));
}

void RasterItem::paintAhead()
{
    qreal dpr = 1.0;
    const QSize pixels = pixelSize(&dpr);
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(dpr);
    render(picture);
    m_ahead = std::move(picture);
}

void RasterItem::setOpaquePainting(bool opaque)
{
    if (opaque != m_opaque) {
        m_opaque = opaque;
        update();
    }
}

void RasterItem::setFillColor(const QColor& color)
{
    if (color != m_fill) {
        m_fill = color;
        update();
    }
}

void RasterItem::render(QImage& picture)
{
    picture.fill(m_opaque ? m_fill.rgba() : qPremultiply(m_fill.rgba()));
    QPainter painter(&picture);
    if (antialiasing())
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    paint(&painter);
}

QSGNode* RasterItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGImageNode*>(old);
    QQuickWindow* win = window();
    qreal dpr = 1.0;
    const QSize pixels = pixelSize(&dpr);
    if (!win || pixels.isEmpty()) {
        delete node;
        return nullptr;
    }
    // An item given its parent in its constructor entered the scene before it was a raster item.
    if (!m_batch)
        m_batch = RasterBatch::of(win);
    if (!node) {
        node = win->createImageNode();
        node->setOwnsTexture(true);
        m_dirty = true;
    }
    if (m_dirty || !node->texture() || node->texture()->textureSize() != pixels) {
        QImage picture;
        if (m_ahead.size() == pixels && qFuzzyCompare(m_ahead.devicePixelRatio(), dpr)) {
            picture = std::move(m_ahead);
        } else {
            picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            picture.setDevicePixelRatio(dpr);
            render(picture);
        }
        m_ahead = QImage();
        // The window copies the picture into its texture; ours goes when this scope ends.
        node->setTexture(win->createTextureFromImage(
            picture, m_opaque ? QQuickWindow::CreateTextureOptions() : QQuickWindow::TextureHasAlphaChannel));
        m_dirty = false;
    }
    node->setRect(boundingRect());
    node->setFiltering(smooth() ? QSGTexture::Linear : QSGTexture::Nearest);
    return node;
}

void RasterItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

void RasterItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        if (m_batch)
            m_batch->remove(this);
        m_batch = value.window ? RasterBatch::of(value.window) : nullptr;
    }
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange)
        update();
}

} // namespace zelvo::app
