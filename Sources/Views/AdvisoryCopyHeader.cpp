#include "AdvisoryCopyHeader.h"

#include "Account.h"
#include "AccountNotifier.h"
#include "AppModel.h"
#include "OverlayStyle.h"
#include "OverlayViewModel.h"
#include "PlatformColors.h"
#include "SymbolIcons.h"
#include "ViewTransition.h"

#include <QGraphicsOpacityEffect>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

AdvisoryCopyHeader::AdvisoryCopyHeader(OverlayViewModel &view, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
{
    setObjectName(QStringLiteral("copyHeader"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 8);
    row->setSpacing(12);
    row->addStretch();
    auto *group = new QWidget(this);
    group->setObjectName(QStringLiteral("copyGroup"));
    group->setAttribute(Qt::WA_StyledBackground);
    group->setStyleSheet(QStringLiteral("#copyGroup { background: rgba(40,42,46,0.8); border-radius: 4px; }"));
    auto *groupRow = new QHBoxLayout(group);
    groupRow->setContentsMargins(0, 0, 0, 0);
    groupRow->setSpacing(8);
    m_toast = OverlayStyle::plainLabel(QStringLiteral("Copied!"), 10, PlatformColors::green(), QFont::Bold, group);
    m_toast->setObjectName(QStringLiteral("copiedToast"));
    m_toast->setVisible(false);
    // "Copied!" fades in and out; it leaves the row once faded out.
    auto *fade = new QGraphicsOpacityEffect(m_toast);
    fade->setOpacity(0);
    m_toast->setGraphicsEffect(fade);
    m_toastOpacity = new ViewTransition(this, std::chrono::milliseconds(350), QEasingCurve::InOutQuad, 0);
    connect(m_toastOpacity, &ViewTransition::valueChanged, fade, &QGraphicsOpacityEffect::setOpacity);
    connect(m_toastOpacity, &ViewTransition::settled, m_toast, [this](qreal opacity) { m_toast->setVisible(opacity > 0); });
    groupRow->addWidget(m_toast);
    m_copy = new QPushButton(QStringLiteral("COPY"), group);
    m_copy->setObjectName(QStringLiteral("copyButton"));
    m_copy->setIcon(SymbolIcons::icon(QStringLiteral("doc.on.doc"), 10, OverlayStyle::white(0.5)));
    m_copy->setIconSize(QSize(10, 10));
    m_copy->setFont(OverlayStyle::font(10, QFont::Bold));
    m_copy->setCursor(Qt::PointingHandCursor);
    m_copy->setFocusPolicy(Qt::NoFocus);
    m_copy->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 4px;"
                                         " padding: 4px 8px; }")
                              .arg(OverlayStyle::rgba(OverlayStyle::white(0.5)), OverlayStyle::rgba(OverlayStyle::white(0.05))));
    connect(m_copy, &QPushButton::clicked, &m_view, &OverlayViewModel::copyAdvice);
    groupRow->addWidget(m_copy);
    row->addWidget(group);

    connect(&m_view, &OverlayViewModel::showCopiedToastChanged, this, &AdvisoryCopyHeader::refresh);
    connect(&m_view.model(), &AppModel::advisoryTextChanged, this, &AdvisoryCopyHeader::refresh);
    // Signed out, the sign-in card stands where the advice would: nothing to copy.
    connect(&AccountNotifier::instance(), &AccountNotifier::accountChanged, this, &AdvisoryCopyHeader::refresh);
    connect(&AccountNotifier::instance(), &AccountNotifier::didSignIn, this, &AdvisoryCopyHeader::refresh);
    connect(&AccountNotifier::instance(), &AccountNotifier::didSignOut, this, &AdvisoryCopyHeader::refresh);
    refresh();
}

void AdvisoryCopyHeader::refresh()
{
    setVisible(!m_view.model().advisoryText().isEmpty() && Account::currentPrincipalId().has_value());
    if (m_view.showCopiedToast())
        m_toast->setVisible(true);
    m_toastOpacity->setTarget(m_view.showCopiedToast() ? 1 : 0);
}
