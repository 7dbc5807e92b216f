#pragma once

#include <QChar>
#include <QString>

struct cmark_node;

// An answer's raw HTML shows as the model wrote it, as text: in a coding
// answer "Optional<User>", "a<b and c>d" and "<div>" are words, and a tag
// read as HTML would take them away. Before parsing, every "<" that could
// open a tag or an HTML block stands in as a punctuation mark the answer does
// not use (the parser treats it as text, with the same emphasis rules as "<",
// so "**Type:**<T>" is still bold); after parsing, every text, code, address
// and title read from the tree gives "<" back. Left as they are: a "<"
// escaped with a backslash, one that opens a link shown as a link
// ("<https://…>", a link's bracketed address), and a line-break tag within a
// line, which still breaks the line.
class TagsAsText
{
public:
    TagsAsText() = delete;

    struct Shielded
    {
        QString markdown;
        QChar standIn; // null: nothing stands in
    };

    static Shielded shield(const QString &markdown);
    // Gives "<" back everywhere in the parsed tree.
    static void restore(cmark_node *root, QChar standIn);
};
