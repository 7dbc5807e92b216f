#include "MeetingExport.h"

#include "FileNameCut.h"
#include "GraphemeElision.h"

QString MeetingExport::fileName(const QString &title)
{
    QString base = title;
    base.replace(QLatin1Char('/'), QLatin1Char('-'));
    base.replace(QLatin1Char(':'), QLatin1Char('-'));
    if (base.trimmed().isEmpty())
        base = QStringLiteral("Meeting");
    const QString suffix = QStringLiteral(".md");
    const qsizetype room = MaxFileNameBytes - suffix.toUtf8().size();
    if (base.toUtf8().size() > room) {
        // The longest run of whole graphemes from the start that fits.
        const QList<qsizetype> boundaries = GraphemeElision::boundaries(base);
        qsizetype cut = 0;
        qsizetype bytes = 0;
        for (qsizetype boundary : boundaries) {
            bytes += QStringView(base).mid(cut, boundary - cut).toUtf8().size();
            if (bytes > room)
                break;
            cut = boundary;
        }
        base = FileNameCut::atWordBoundary(base, cut);
        if (base.trimmed().isEmpty())
            base = QStringLiteral("Meeting");
    }
    return base + suffix;
}

QString MeetingExport::text(const MeetingRecord &record)
{
    return QStringLiteral("# ") + record.title + QStringLiteral("\n\n## Minutes\n\n") + record.minutes
        + QStringLiteral("\n\n## Transcript\n\n") + record.transcript;
}
