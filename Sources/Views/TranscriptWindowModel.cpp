#include "TranscriptWindowModel.h"

#include "TranscriptLineParts.h"
#include "TranscriptionManager.h"

#include <QHash>

#include <algorithm>

TranscriptWindowModel::TranscriptWindowModel(TranscriptionManager &manager, QObject *parent)
    : QAbstractListModel(parent)
    , m_manager(manager)
{
    m_rows = int(std::min<qsizetype>(m_manager.transcriptLines().size(), windowSize));
    reparse();
    connect(&m_manager, &TranscriptionManager::transcriptVersionChanged, this, [this] {
        refresh();
        Q_EMIT transcriptChanged();
    });
    connect(&m_manager, &TranscriptionManager::selfSpeakerLabelChanged, this, &TranscriptWindowModel::refresh);
}

int TranscriptWindowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TranscriptWindowModel::firstLineIndex() const
{
    return int(m_manager.transcriptLines().size()) - m_rows;
}

QString TranscriptWindowModel::line(int row) const
{
    const QStringList &lines = m_manager.transcriptLines();
    const int index = firstLineIndex() + row;
    return row >= 0 && row < m_rows && index >= 0 && index < lines.size() ? lines.at(index) : QString();
}

QVariant TranscriptWindowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    if (role == Qt::DisplayRole)
        return line(index.row());
    if (index.row() >= m_parts.size())
        return {};
    const TranscriptLineParts &parts = m_parts.at(index.row());
    switch (role) {
    case TimeRole:
        return parts.timestamp;
    case SpeakerRole:
        return parts.speaker;
    case TextRole:
        return parts.text;
    case IsSelfRole:
        return parts.speaker == m_manager.selfSpeakerLabel();
    default:
        return {};
    }
}

void TranscriptWindowModel::reparse()
{
    QHash<QString, qsizetype> previous;
    previous.reserve(m_partLines.size());
    for (qsizetype i = 0; i < m_partLines.size(); ++i)
        previous.insert(m_partLines.at(i), i);
    const QStringList &lines = m_manager.transcriptLines();
    const qsizetype first = lines.size() - m_rows;
    QList<TranscriptLineParts> parts;
    QStringList partLines;
    parts.reserve(m_rows);
    partLines.reserve(m_rows);
    for (qsizetype row = 0; row < m_rows; ++row) {
        const QString &text = lines.at(first + row);
        const auto known = previous.constFind(text);
        parts.append(known != previous.constEnd() ? m_parts.at(*known) : TranscriptLineParts::parse(text));
        partLines.append(text);
    }
    m_parts = std::move(parts);
    m_partLines = std::move(partLines);
}

void TranscriptWindowModel::refresh()
{
    const int rows = int(std::min<qsizetype>(m_manager.transcriptLines().size(), windowSize));
    if (rows > m_rows) {
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        reparse();
        endInsertRows();
    } else if (rows < m_rows) {
        beginRemoveRows({}, rows, m_rows - 1);
        m_rows = rows;
        reparse();
        endRemoveRows();
    } else {
        reparse();
    }
    if (m_rows > 0)
        Q_EMIT dataChanged(index(0), index(m_rows - 1));
}

bool TranscriptWindowModel::reachesEnd(qreal offset, qreal containerHeight, qreal contentHeight)
{
    return offset + containerHeight >= contentHeight - followMargin;
}

std::optional<int> TranscriptWindowModel::bottomRow(qsizetype lineCount)
{
    if (lineCount <= 0)
        return std::nullopt;
    return int(std::min<qsizetype>(lineCount, windowSize) - 1);
}
