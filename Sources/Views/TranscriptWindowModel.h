#pragma once

#include "TranscriptLineParts.h"

#include <QAbstractListModel>
#include <QList>

#include <optional>

class TranscriptionManager;

// The last 100 transcript lines as rows 0 to 99, split into time, speaker and
// text. Rows are numbered within the window, so when a line arrives into a
// full window the rows keep their identities and only their contents shift.
// Follows the manager's transcript version and own speaker label.
class TranscriptWindowModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        TimeRole = Qt::UserRole + 1,
        SpeakerRole,
        TextRole,
        // Whether the speaker is exactly the user's own label.
        IsSelfRole,
    };

    static constexpr int windowSize = 100;
    // How close to the end the reader must be for the view to follow new lines.
    static constexpr qreal followMargin = 60;

    explicit TranscriptWindowModel(TranscriptionManager &manager, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The full transcript line of a row.
    QString line(int row) const;

    // Whether a reader at this scroll position follows new lines.
    static bool reachesEnd(qreal offset, qreal containerHeight, qreal contentHeight);
    // The row to keep at the bottom for a transcript of `lineCount` lines; none when empty.
    static std::optional<int> bottomRow(qsizetype lineCount);

Q_SIGNALS:
    // The transcript changed after the model was created (not for the first state).
    void transcriptChanged();

private:
    void refresh();
    int firstLineIndex() const;
    // The window's lines split into their parts; a line that stays in the
    // window (most of them, when one arrives) is not split again.
    void reparse();

    TranscriptionManager &m_manager;
    int m_rows = 0;
    QList<TranscriptLineParts> m_parts;
    QStringList m_partLines;
};
