#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

// The little of a page's CSS that decides where its text breaks into lines
// and whether it shows at all: `white-space` (whether line ends in the source
// are kept), a `display` that makes an inline element a block, and
// `display: none`. Read from `style` attributes and
// from the page's <style> elements. Only the key of each selector counts
// (its id, else its last class, else its element name): a `white-space` rule
// for ".posting p" is taken for every p, which may keep line ends in more
// places than the page does, but never joins lines the page shows apart. A
// block `display` is taken only from selectors of one element (".location",
// "span.city"), never for every link of a page from ".menu a". Selectors
// with pseudo-classes or attribute tests (":hover", "[open]") hold only in
// some states and are left out, and so are the rules of media queries that
// do not hold for a desktop browser's window (a phone's width, print).
// Reading is linear in the style sheet and looking up an element is linear
// in its class list.
class HtmlStyleRules
{
public:
    enum class WhiteSpace : std::uint8_t {
        // Not set: inherited from the parent.
        unset,
        // Runs of blanks and line ends are one space.
        collapse,
        // Line ends are kept; runs of blanks are one space ("pre-line").
        keepLineEnds,
        // Every blank and line end is kept ("pre", "pre-wrap").
        keepAll,
    };

    struct Style
    {
        WhiteSpace whiteSpace = WhiteSpace::unset;
        // A display that starts a line of its own (block, list-item, table-row...).
        bool block = false;
        // Some display is set (by a rule or the style attribute).
        bool displaySet = false;
        // display: none.
        bool hidden = false;
    };

    // Whether the media query list of an @media rule holds for a desktop
    // browser's window on a screen (1280 by 800 pixels, landscape, a mouse,
    // light colours); a feature not known here does not hold.
    static bool mediaApplies(QByteArrayView queries);

    // Adds the rules of one style sheet (the content of a <style> element).
    void addStyleSheet(QByteArrayView css);
    // The style of an element by its name (lowercase), `class`, `id` and
    // `style` attributes: the inline style over the rules, a more specific
    // rule over a less specific one, a later one over an earlier one.
    Style styleOf(QByteArrayView element, QByteArrayView classes, QByteArrayView id, QByteArrayView inlineStyle) const;
    bool isEmpty() const { return m_rules.empty(); }

private:
    // What the rules of one key declare; of two declarations of a property
    // the one of larger rank (specificity, then order in the sheets) holds.
    struct Declared
    {
        std::uint64_t whiteSpaceRank = 0;
        std::uint64_t displayRank = 0;
        WhiteSpace whiteSpace = WhiteSpace::unset;
        bool block = false;
        bool none = false;
    };
    void addRule(QByteArrayView selectors, const Declared &declared);
    void mergeInto(std::string_view key, Declared *into) const;

    // The style sheets read, without comments: the keys point into them.
    std::deque<QByteArray> m_sheets;
    // By key: "#id", ".class", the element's name (lowercase) or "*".
    std::unordered_map<std::string_view, Declared> m_rules;
    std::uint64_t m_order = 0;
    // Where a lookup builds its keys.
    mutable std::string m_key;
};
