#pragma once

#include "UserFacingError.h"

#include <QColor>
#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

class ScreenGrabber;

// Takes a screenshot of the main display for the vision model: the app's own
// windows painted over with a neutral colour (no desktop lets a program hide
// one window from its own screen grab, and hiding ours would make the overlay
// flicker), scaled so the longer side is at most the given size, JPEG, base64.
class ScreenVisionManager
{
public:
    class VisionError : public UserFacingError
    {
    public:
        enum class Case {
            captureFailed,
            noDisplay,
            encodingFailed,
        };
        explicit VisionError(Case errorCase, QString message = {});
        Case errorCase() const { return m_case; }
        QString description() const override;
        // Why the capture failed, without the "Screen capture failed: "
        // prefix, for texts that carry their own prefix.
        QString reason() const;

    private:
        Case m_case;
        QString m_message;
    };

    // The app's own window rectangles in desktop coordinates.
    using OwnWindowsProvider = std::function<QList<QRect>()>;

    ScreenVisionManager() = delete;

    // The app may list its windows itself; by default every visible top-level
    // window of this process counts.
    static void setOwnWindowsProvider(OwnWindowsProvider provider);
    static QList<QRect> ownWindowRects();
    // The grabber used; nullptr restores the desktop's.
    static void setGrabber(std::shared_ptr<ScreenGrabber> grabber);

    // Throws VisionError.
    static QCoro::Task<QString> captureMainDisplayBase64JPEG(double maxDimension, double quality);
    // Throws VisionError(encodingFailed).
    static QString encodeDownscaledJPEG(const QImage &image, double maxDimension, double quality);
    // Paints the parts of the windows that fall on the picture (in the neutral
    // colour unless another is given).
    static QImage maskWindows(QImage image, const QRect &screenGeometry, const QList<QRect> &windows,
                              const QColor &color = neutralColor());
    static bool isAllBlack(const QImage &image);
    // The colour our windows are painted over with.
    static QColor neutralColor();
};
