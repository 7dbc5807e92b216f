#pragma once

#include "ScreenGrabber.h"
#include "UserFacingError.h"

#include <QColor>
#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>


// Takes a screenshot of the main display for the vision model, without the
// app's own windows, scaled so the longer side is at most the given size,
// JPEG, base64. On X11 our windows are painted over with a neutral colour (no
// X desktop lets a program leave one window out of its own grab, and hiding
// ours would make the overlay flicker); on Wayland the desktop's portal sees
// them, so the grabber hides them for the shot.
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
    // Whether a window hidden for a picture must stay hidden once it is taken
    // (the app answers true while the panic hide is in force, and for the
    // overlay once the user hid it).
    static void setKeepHiddenCheck(ScreenGrabber::KeepHiddenCheck check);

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
