#pragma once
// An HTML page parsed by gumbo, read the way a browser's document lets a program
// read it: elements found by id or by tag name, and an element's inner text as
// the page shows it (block-level elements and <br> break lines with CR LF, table
// cells are separated by a tab, runs of blanks collapse, script and style text is
// not shown; a non-breaking space stays U+00A0).

#include <QByteArray>
#include <QString>

#include <memory>

struct GumboInternalNode;
struct GumboInternalOutput;

class HtmlElement
{
public:
    HtmlElement() = default;
    bool isNull() const { return m_node == nullptr; }
    // Upper case, as a browser reports it ("CENTER").
    QString tagName() const;
    QString id() const;
    QString attribute(const QString &name) const;
    QString innerText() const;

private:
    friend class HtmlDocument;
    explicit HtmlElement(const GumboInternalNode *node) : m_node(node) {}
    const GumboInternalNode *m_node = nullptr;
};

class HtmlDocument
{
public:
    // The page's bytes; charset is what the answer declared (empty: the page's own
    // <meta> declaration, else UTF-8).
    explicit HtmlDocument(const QByteArray &bytes, const QByteArray &charset = QByteArray());
    ~HtmlDocument();
    HtmlDocument(const HtmlDocument &) = delete;
    HtmlDocument &operator=(const HtmlDocument &) = delete;

    // The first element below <body>, in document order, whose id (or tag name)
    // equals the name without regard to case; a null element when there is none.
    // An element without an id matches no name.
    HtmlElement elementById(const QString &id) const;
    HtmlElement elementByTagName(const QString &tagName) const;

    // The charset named by a <meta charset> or http-equiv Content-Type of the page's
    // first 1024 bytes; empty when none.
    static QByteArray metaCharset(const QByteArray &bytes);

private:
    template <class Match>
    HtmlElement findBelowBody(Match match) const;

    QByteArray m_utf8; // gumbo's tree points into it
    GumboInternalOutput *m_output = nullptr;
};
