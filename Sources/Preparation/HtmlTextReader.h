#pragma once

#include "ReadBudget.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The visible text of an HTML page. The bytes are decoded by their byte-order
// mark, else with the charset the server declared, else the <meta> charset,
// else, as browsers do, as UTF-8 when they are UTF-8 and as Windows-1252
// when they are not (an unknown charset counts as none). libxml2's HTML
// parser reads the page (no network, its own limits) and hands its events to
// a writer that keeps no tree: block elements, list items, options and table
// cells start lines, <br> breaks one, <pre> and the page's CSS `white-space`
// (pre, pre-wrap, pre-line) keep line ends, white space elsewhere collapses;
// scripts, styles, <noscript> and the head are left out, and images and other
// objects leave nothing. What the page hides (`display: none` from a style
// attribute or a style sheet rule, the `hidden` attribute, a closed dialog)
// stays out, and so does its chrome where the page marks it: navigation
// (<nav>, ARIA navigation, menu bars and search), the page's banner and
// footer (<header> and <footer> outside any article or section, ARIA banner
// and contentinfo) and side content outside the main content (<aside>,
// ARIA complementary). A page left with nothing by that is read with what
// it hides (content a script would show), then with its chrome. Nothing is loaded and nothing is laid out, so the cost
// follows the page's size. How deep elements may be left open is set by what
// it costs the parser (see kMaxParserSteps), not by a fixed depth.
// A page that cannot be read whole (an element with too many attributes,
// nesting that would cost too much, text past the budget's cap) is refused
// with the reason, never read in part; the parser running out of memory
// throws std::bad_alloc. Safe on any thread.
class HtmlTextReader
{
public:
    HtmlTextReader() = delete;

    // More tags than the parser reads within the goal of 3 s (see
    // kStepsPerTag): such a page is refused before it is parsed.
    static constexpr qint64 maxTags = 3'829'787;

    struct Result
    {
        // None when the page could not be read whole.
        std::optional<QString> text;
        // Set when reading stopped at a limit or was cancelled; the text is then incomplete.
        ReadBudget::Stop stop = ReadBudget::Stop::none;
    };

    static QString read(const QByteArray &html, const QByteArray &declaredCharset = {});
    static Result readBounded(const QByteArray &html, const QByteArray &declaredCharset, const ReadBudget &budget);
    // The page's text before markup is read (exposed for tests).
    static QString decode(const QByteArray &html, const QByteArray &declaredCharset = {});
    // The charset a <meta> element in the first bytes names; empty when none.
    static QByteArray metaCharset(const QByteArray &html);
    static bool looksLikeHtml(const QByteArray &bytes);
};
