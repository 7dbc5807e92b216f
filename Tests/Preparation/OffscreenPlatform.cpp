// The preparation tests (documents drawn with QPdfWriter, the sheets'
// widgets) need a GUI application but no display: they
// run on the offscreen platform, set before the shared main creates the
// application, so they neither need nor disturb an X server.
#include <QByteArray>
#include <QtGlobal>

namespace {

const bool kOffscreen = qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));

} // namespace
