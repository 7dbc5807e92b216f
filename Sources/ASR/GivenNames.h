#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

// People's given names, as Debian's ruby-ffaker package lists them for many
// countries (its data files "name*/…first_names…", one name a line, Expat
// licence). A word said after "I'm" or "This is" is taken for a name only
// when it is one of these: a product ("Excel"), a place ("Chicago"), a
// nationality ("Canadian") or a department ("Procurement") is none. Without
// the package the list is empty and only unmistakable introductions name
// anyone.
class GivenNames
{
public:
    // Reads every given-name file under `dataFolder` (ffaker's "data" folder).
    explicit GivenNames(const QString &dataFolder);

    // The list of the installed package (its newest version), read once.
    static const GivenNames &installed();
    // ffaker's data folder of the newest installed version; empty without one.
    static QString installedDataFolder();

    // Whether `word` is a given name, ignoring letter case and accents
    // ("zoe" finds "Zoë").
    bool contains(QStringView word) const;
    qsizetype size() const { return m_names.size(); }

private:
    static QString folded(QStringView word);

    QSet<QString> m_names;
};
