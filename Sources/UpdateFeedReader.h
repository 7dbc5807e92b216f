#pragma once

#include "SoftwareVersion.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

// The newest release as the update feed describes it.
struct UpdateFeedEntry
{
    SoftwareVersion version;
    // Plain text, shown as it is.
    QString notes;
    // Where the user downloads it; https (http only on this machine).
    QUrl downloadPage;
};

// Why the feed gave no usable entry.
enum class UpdateFeedError {
    Unreachable,
    HttpStatus,
    TooLarge,
    Malformed,
    UnsafeLink,
};

struct UpdateFeedResult
{
    std::optional<UpdateFeedEntry> entry;
    std::optional<UpdateFeedError> error;
    // For the log: the transport's or server's words, never the feed's content.
    QString detail;
};

// Reads the update feed, a small JSON document:
//   {"version": "1.10", "notes": "What changed", "downloadPage": "https://..."}
// Nothing is downloaded but the feed, and nothing is run.
class UpdateFeedReader
{
public:
    static constexpr qint64 maximumFeedSize = 1024 * 1024;

    // The feed's address: KELVRIN_UPDATE_FEED_URL, else the maker's feed.
    static QUrl feedAddress();
    // Checks a feed document.
    static UpdateFeedResult parse(const QByteArray &document);
    static QString describe(UpdateFeedError error);

    explicit UpdateFeedReader(QNetworkAccessManager *network);

    QCoro::Task<UpdateFeedResult> read(QUrl address);

private:
    QNetworkAccessManager *m_network;
};
