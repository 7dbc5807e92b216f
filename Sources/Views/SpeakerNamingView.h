#pragma once

#include <QFrame>
#include <QHash>

class QLabel;
class QLineEdit;
class QVBoxLayout;
class SpeakerNamingModel;
class TranscriptionManager;

// The "SPEAKERS" popover: one field per speaker; Return names that speaker
// across the whole transcript. Its drafts live only as long as it does.
class SpeakerNamingView : public QFrame
{
    Q_OBJECT

public:
    explicit SpeakerNamingView(TranscriptionManager &manager, QWidget *parent = nullptr);

    SpeakerNamingModel &model() const { return *m_model; }
    QLineEdit *field(const QString &clusterId) const { return m_fields.value(clusterId); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void syncTexts();

    SpeakerNamingModel *m_model;
    QVBoxLayout *m_rows;
    QLabel *m_empty;
    QLabel *m_hint;
    QStringList m_clusterIds;
    QHash<QString, QLineEdit *> m_fields;
};
