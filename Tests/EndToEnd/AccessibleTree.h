#pragma once

#include <QList>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One reading of an application's accessible objects, taken over the
// accessibility bus by a small pyatspi helper, as a screen reader sees them.
class AccessibleTree
{
public:
    struct Node
    {
        int parent = -1;
        QString role; // AT-SPI's role name: "push button", "text", "list item"...
        QString name;
        QString text; // what its text interface holds, if it has one
        bool showing = false;
        QRect box;    // screen coordinates
    };

    // Reads the tree of the application with this accessible name; an empty
    // tree when it is not on the bus (yet) or the helper failed.
    static AccessibleTree read(const QProcessEnvironment &environment, const QString &application);
    // Whether the helper can run here (python3 with pyatspi).
    static bool helperAvailable(QString *reason);

    bool isEmpty() const { return m_nodes.isEmpty(); }
    const QList<Node> &nodes() const { return m_nodes; }

    // The first showing object of this role and name.
    std::optional<Node> find(const QString &role, const QString &name) const;
    // Showing objects of this role inside the showing object of this role and name.
    QList<Node> showingInside(const QString &role, const QString &name, const QString &innerRole) const;
    // Whether a showing object matches.
    bool anyShowing(const std::function<bool(const Node &)> &matches) const;

private:
    bool isInside(int index, int ancestor) const;

    QList<Node> m_nodes;
};
