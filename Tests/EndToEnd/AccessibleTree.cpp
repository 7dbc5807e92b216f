#include "AccessibleTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace {

QString python()
{
    // The distribution's interpreter: pyatspi is installed for it, not for
    // one a developer may have put earlier on PATH.
    const QString system = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    return system.isEmpty() ? QStringLiteral("python3") : system;
}

QString helper()
{
    return QStringLiteral(KELVRIN_SOURCE_DIR "/Tests/EndToEnd/accessible_tree.py");
}

} // namespace

bool AccessibleTree::helperAvailable(QString *reason)
{
    QProcess probe;
    probe.start(python(), {QStringLiteral("-c"), QStringLiteral("import pyatspi")});
    if (probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
        return true;
    *reason = QStringLiteral("needs python3-pyatspi");
    return false;
}

AccessibleTree AccessibleTree::read(const QProcessEnvironment &environment, const QString &application)
{
    AccessibleTree tree;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(python(), {helper(), application});
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(1000);
        return tree;
    }
    const QJsonArray nodes = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    for (const QJsonValue &value : nodes) {
        const QJsonObject object = value.toObject();
        Node node;
        node.parent = object.value(QStringLiteral("parent")).toInt(-1);
        node.role = object.value(QStringLiteral("role")).toString();
        node.name = object.value(QStringLiteral("name")).toString();
        node.text = object.value(QStringLiteral("text")).toString();
        node.showing = object.value(QStringLiteral("showing")).toBool();
        const QJsonArray box = object.value(QStringLiteral("box")).toArray();
        if (box.size() == 4)
            node.box = QRect(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt());
        tree.m_nodes.append(node);
    }
    return tree;
}

std::optional<AccessibleTree::Node> AccessibleTree::find(const QString &role, const QString &name) const
{
    for (const Node &node : m_nodes) {
        if (node.showing && node.role == role && node.name == name)
            return node;
    }
    return std::nullopt;
}

bool AccessibleTree::isInside(int index, int ancestor) const
{
    for (int at = m_nodes[index].parent; at >= 0; at = m_nodes[at].parent) {
        if (at == ancestor)
            return true;
    }
    return false;
}

QList<AccessibleTree::Node> AccessibleTree::showingInside(const QString &role, const QString &name,
                                                          const QString &innerRole) const
{
    QList<Node> result;
    for (int outer = 0; outer < m_nodes.size(); ++outer) {
        if (!m_nodes[outer].showing || m_nodes[outer].role != role || m_nodes[outer].name != name)
            continue;
        for (int inner = outer + 1; inner < m_nodes.size(); ++inner) {
            if (m_nodes[inner].showing && m_nodes[inner].role == innerRole && isInside(inner, outer))
                result.append(m_nodes[inner]);
        }
    }
    return result;
}

bool AccessibleTree::anyShowing(const std::function<bool(const Node &)> &matches) const
{
    for (const Node &node : m_nodes) {
        if (node.showing && matches(node))
            return true;
    }
    return false;
}
