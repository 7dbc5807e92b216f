#include "ScreenVisionManager.h"

#include "ScreenGrabber.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>
#include <QWindow>

#include <cmath>

namespace {

ScreenVisionManager::OwnWindowsProvider &providerSlot()
{
    static ScreenVisionManager::OwnWindowsProvider provider;
    return provider;
}

std::shared_ptr<ScreenGrabber> &grabberSlot()
{
    static std::shared_ptr<ScreenGrabber> grabber;
    return grabber;
}

ScreenGrabber::KeepHiddenCheck &keepHiddenSlot()
{
    static ScreenGrabber::KeepHiddenCheck check;
    return check;
}

} // namespace

ScreenVisionManager::VisionError::VisionError(Case errorCase, QString message)
    : m_case(errorCase)
    , m_message(std::move(message))
{
}

QString ScreenVisionManager::VisionError::description() const
{
    switch (m_case) {
    case Case::captureFailed:
        return QStringLiteral("Screen capture failed: ") + m_message;
    case Case::noDisplay:
        return QStringLiteral("No display available to capture");
    case Case::encodingFailed:
        return QStringLiteral("Could not encode the screenshot");
    }
    return {};
}

QString ScreenVisionManager::VisionError::reason() const
{
    return m_case == Case::captureFailed ? m_message : description();
}

void ScreenVisionManager::setOwnWindowsProvider(OwnWindowsProvider provider)
{
    providerSlot() = std::move(provider);
}

QList<QRect> ScreenVisionManager::ownWindowRects()
{
    if (providerSlot())
        return providerSlot()();
    QList<QRect> rects;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return rects;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible())
            rects.append(window->frameGeometry());
    }
    return rects;
}

void ScreenVisionManager::setGrabber(std::shared_ptr<ScreenGrabber> grabber)
{
    grabberSlot() = std::move(grabber);
}

void ScreenVisionManager::setKeepHiddenCheck(ScreenGrabber::KeepHiddenCheck check)
{
    keepHiddenSlot() = std::move(check);
}

QColor ScreenVisionManager::neutralColor()
{
    return QColor(128, 128, 128);
}

bool ScreenVisionManager::isAllBlack(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if ((line[x] & 0x00ffffff) != 0)
                return false;
        }
    }
    return true;
}

QImage ScreenVisionManager::maskWindows(QImage image, const QRect &screenGeometry, const QList<QRect> &windows,
                                        const QColor &color)
{
    if (windows.isEmpty() || image.isNull())
        return image;
    // The picture may have more pixels than the screen has logical points.
    const double scaleX = screenGeometry.width() > 0 ? double(image.width()) / screenGeometry.width() : 1.0;
    const double scaleY = screenGeometry.height() > 0 ? double(image.height()) / screenGeometry.height() : 1.0;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&image);
    for (const QRect &window : windows) {
        const QRect onScreen = window.intersected(screenGeometry);
        if (onScreen.isEmpty())
            continue;
        const QRectF area((onScreen.x() - screenGeometry.x()) * scaleX, (onScreen.y() - screenGeometry.y()) * scaleY,
                          onScreen.width() * scaleX, onScreen.height() * scaleY);
        painter.fillRect(area, color);
    }
    painter.end();
    return image;
}

QString ScreenVisionManager::encodeDownscaledJPEG(const QImage &image, double maxDimension, double quality)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        throw VisionError(VisionError::Case::encodingFailed);
    const double scale = std::min(1.0, maxDimension / double(std::max(image.width(), image.height())));
    const int width = int(std::lround(image.width() * scale));
    const int height = int(std::lround(image.height() * scale));
    if (width <= 0 || height <= 0)
        throw VisionError(VisionError::Case::encodingFailed);
    const QImage scaled = (width == image.width() && height == image.height())
        ? image
        : image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull())
        throw VisionError(VisionError::Case::encodingFailed);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const int jpegQuality = int(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    if (!scaled.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", jpegQuality) || bytes.isEmpty())
        throw VisionError(VisionError::Case::encodingFailed);
    return QString::fromLatin1(bytes.toBase64());
}

QCoro::Task<QString> ScreenVisionManager::captureMainDisplayBase64JPEG(double maxDimension, double quality)
{
    std::shared_ptr<ScreenGrabber> grabber = grabberSlot() ? grabberSlot() : ScreenGrabber::system(keepHiddenSlot());
    const ScreenGrabber::Result grab = co_await grabber->grab();
    if (grab.noDisplay)
        throw VisionError(VisionError::Case::noDisplay);
    if (grab.error)
        throw VisionError(VisionError::Case::captureFailed, *grab.error);
    const auto nothingUsable = [] {
        return VisionError(VisionError::Case::captureFailed,
                           QStringLiteral("The display returned no picture (screen grabs need an X11 session)"));
    };
    if (!grab.image || grab.image->isNull())
        throw nothingUsable();
    // A grab that gives nothing usable is a failure, never an empty picture.
    // Our own windows are blacked out before the check: a compositor that
    // shows us only our own windows gives a black screen around them.
    // Windows hidden for the picture are not on it.
    const QList<QRect> ours = grab.ownWindowsHidden ? QList<QRect>() : ownWindowRects();
    const QImage blanked = maskWindows(*grab.image, grab.screenGeometry, ours, Qt::black);
    if (isAllBlack(blanked))
        throw nothingUsable();
    const QImage masked = maskWindows(blanked, grab.screenGeometry, ours);
    co_return encodeDownscaledJPEG(masked, maxDimension, quality);
}
