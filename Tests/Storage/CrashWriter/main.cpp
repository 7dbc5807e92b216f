// Keeps saving records into the database named on the command line, and
// prints one line per record only after its save has returned, until it is
// killed. The crash test kills it at random moments and checks the file.
#include "DatabaseManager.h"

#include <QDateTime>
#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DATABASE ID-PREFIX\n", argv[0]);
        return 2;
    }
    DatabaseManager db(QString::fromLocal8Bit(argv[1]));
    if (db.isPersistenceDegraded())
        return 3;
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    const QString body = QString(3000, QLatin1Char('x'));
    for (int i = 0;; ++i) {
        const QString id = prefix + QLatin1Char('-') + QString::number(i);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QString kind;
        switch (i % 3) {
        case 0:
            db.saveJDSession({id, QStringLiteral("Role ") + id, body, QStringLiteral("intel"), std::nullopt,
                              QStringLiteral("{}"), now, now});
            kind = QStringLiteral("session");
            break;
        case 1:
            // Linked to the session saved just before.
            db.saveInterviewLog({id, prefix + QLatin1Char('-') + QString::number(i - 1), QStringLiteral("q"), body, 2,
                                 now});
            kind = QStringLiteral("log");
            break;
        default:
            db.saveMeetingRecord({id, QStringLiteral("Call"), body, body, now});
            kind = QStringLiteral("meeting");
            break;
        }
        std::printf("%s %s\n", qPrintable(kind), qPrintable(id));
        std::fflush(stdout);
    }
}
