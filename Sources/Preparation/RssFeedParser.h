#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The item titles of an RSS document. Elements are matched by their written
// name (namespace processing off): "media:title" is not "title". Text and
// CDATA inside an item's title count; the channel's own title never does.
// A broken document is logged and yields the items read before the fault;
// an element with more attributes than MarkupAttributeLimit allows is such a
// fault, found before the reader sees it. Safe on any thread.
class RssFeedParser
{
public:
    RssFeedParser() = delete;

    struct Item
    {
        QString title; // trimmed, never empty
    };

    static QList<Item> parse(const QByteArray &document);
};
