/*
 * Parses an HTML page with Gumbo and answers lookups on it. HtmlDocument decodes the bytes by the
 * given or declared charset, keeps the UTF-8 text and the parse tree together for its lifetime,
 * and finds the first element below the body that matches. HtmlElement wraps one node and reads
 * its tag, attributes and visible text. InnerText builds that text by walking the subtree, holding
 * back breaks and spaces until the next visible character.
 */
#include "htmldocument.h"

#include "httpclient.h"

#include <QRegularExpression>

#include <gumbo.h>

namespace {

const GumboNode *asNode(const GumboInternalNode *n) { return reinterpret_cast<const GumboNode *>(n); }

QString tagNameOf(const GumboNode *n)
{
    if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_TEMPLATE)
        return QString();
    const GumboElement &e = n->v.element;
    // Known tags come lower-case from Gumbo's table; an unknown one is cut from the original
    // source text and lower-cased.
    if (e.tag != GUMBO_TAG_UNKNOWN)
        return QString::fromUtf8(gumbo_normalized_tagname(e.tag));
    GumboStringPiece piece = e.original_tag;
    gumbo_tag_from_original_text(&piece);
    return QString::fromUtf8(piece.data, int(piece.length)).toLower();
}

QString attributeOf(const GumboNode *n, const char *name)
{
    if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_TEMPLATE)
        return QString();
    // The HTML parser lower-cases attribute names, so the name looked up must be lower-case.
    const GumboAttribute *a = gumbo_get_attribute(&n->v.element.attributes, name);
    return a ? QString::fromUtf8(a->value) : QString();
}

bool isBlock(GumboTag t)
{
    switch (t) {
    case GUMBO_TAG_ADDRESS: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_ASIDE: case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_BODY: case GUMBO_TAG_CAPTION: case GUMBO_TAG_CENTER: case GUMBO_TAG_DD: case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIR: case GUMBO_TAG_DIV: case GUMBO_TAG_DL: case GUMBO_TAG_DT:
    case GUMBO_TAG_FIELDSET: case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_FIGURE: case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_FORM: case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4:
    case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_HEADER: case GUMBO_TAG_HGROUP: case GUMBO_TAG_HR:
    case GUMBO_TAG_HTML: case GUMBO_TAG_LEGEND: case GUMBO_TAG_LI: case GUMBO_TAG_LISTING: case GUMBO_TAG_MAIN:
    case GUMBO_TAG_MENU: case GUMBO_TAG_NAV: case GUMBO_TAG_OL: case GUMBO_TAG_P: case GUMBO_TAG_PLAINTEXT:
    case GUMBO_TAG_PRE: case GUMBO_TAG_SECTION: case GUMBO_TAG_SUMMARY: case GUMBO_TAG_TABLE: case GUMBO_TAG_TR:
    case GUMBO_TAG_UL: case GUMBO_TAG_XMP:
        return true;
    default:
        return false;
    }
}

bool isHidden(GumboTag t)
{
    switch (t) {
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_HEAD:
    case GUMBO_TAG_TITLE: case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_NOFRAMES:
        return true;
    default:
        return false;
    }
}

bool isCollapsible(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')
        || c == QLatin1Char('\f');
}

// Builds the text a browser shows for a subtree.
class InnerText
{
public:
    QString take() { return m_out; }

    // Text, CDATA and whitespace nodes feed text(); comments add nothing; hidden elements drop
    // their whole subtree, and a <br> breaks the line at once.
    void walk(const GumboNode *n, bool preformatted)
    {
        switch (n->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
            text(QString::fromUtf8(n->v.text.text), preformatted);
            return;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            break;
        default:
            return;
        }
        const GumboTag tag = n->v.element.tag;
        if (isHidden(tag))
            return;
        if (tag == GUMBO_TAG_BR) {
            lineBreak();
            return;
        }
        const bool block = isBlock(tag);
        const bool pre = preformatted || tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_TEXTAREA
            || tag == GUMBO_TAG_LISTING || tag == GUMBO_TAG_PLAINTEXT || tag == GUMBO_TAG_XMP;
        // A block asks for a break before and after itself; the break is written only when visible
        // text follows, so "<p>a</p><p>b</p>" gives "a", CR LF, "b" with no break at either end.
        if (block)
            requireBreak();
        const GumboVector &children = n->v.element.children;
        int cells = 0;
        for (unsigned i = 0; i < children.length; ++i) {
            const auto *c = static_cast<const GumboNode *>(children.data[i]);
            if (tag == GUMBO_TAG_TR && c->type == GUMBO_NODE_ELEMENT
                && (c->v.element.tag == GUMBO_TAG_TD || c->v.element.tag == GUMBO_TAG_TH)) {
                // The second and later td or th of a row get a tab before them: three cells give
                // two tabs.
                if (cells++ > 0)
                    tab();
            }
            walk(c, pre);
        }
        if (block)
            requireBreak();
    }

private:
    // Called before anything visible is written, which is how a break requested at the very end is
    // dropped.
    void flushBreak()
    {
        if (m_breakPending) {
            m_out += QStringLiteral("\r\n");
            m_breakPending = false;
            m_atLineStart = true;
            m_spacePending = false;
        }
    }

    void requireBreak()
    {
        // No break at the start of the output or at a line start, so nested blocks give one break;
        // a space waiting before the block is dropped.
        if (!m_out.isEmpty() && !m_atLineStart)
            m_breakPending = true;
        m_spacePending = false;
    }

    // A <br> writes its break at once, so two in a row give an empty line.
    void lineBreak()
    {
        flushBreak();
        m_out += QStringLiteral("\r\n");
        m_atLineStart = true;
        m_spacePending = false;
    }

    void tab()
    {
        flushBreak();
        m_out += QLatin1Char('\t');
        m_atLineStart = false;
        m_spacePending = false;
        // Whitespace right after a tab does not turn into a space before the cell's text.
        m_afterTab = true;
    }

    void text(const QString &s, bool preformatted)
    {
        for (const QChar c : s) {
            if (preformatted) {
                // In pre text CR is dropped, each LF becomes a CR LF, and blanks are kept.
                if (c == QLatin1Char('\r'))
                    continue;
                if (c == QLatin1Char('\n')) {
                    lineBreak();
                    continue;
                }
                flushBreak();
                m_out += c;
                m_atLineStart = false;
                continue;
            }
            // A whitespace run becomes at most one space, written only before the next visible
            // character and never at a line start.
            if (isCollapsible(c)) {
                if (!m_atLineStart && !m_afterTab)
                    m_spacePending = true;
                continue;
            }
            flushBreak();
            if (m_spacePending)
                m_out += QLatin1Char(' ');
            m_spacePending = false;
            m_out += c;
            m_atLineStart = false;
            m_afterTab = false;
        }
    }

    QString m_out;
    bool m_breakPending = false;
    bool m_atLineStart = true;
    bool m_spacePending = false;
    bool m_afterTab = false;
};

const GumboNode *bodyOf(const GumboNode *root)
{
    // The body is looked for among the root's direct children only.
    if (!root || root->type != GUMBO_NODE_ELEMENT)
        return nullptr;
    const GumboVector &children = root->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto *c = static_cast<const GumboNode *>(children.data[i]);
        if (c->type == GUMBO_NODE_ELEMENT && c->v.element.tag == GUMBO_TAG_BODY)
            return c;
    }
    return nullptr;
}

template <class Match>
const GumboNode *firstBelow(const GumboNode *n, const Match &match)
{
    if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_TEMPLATE)
        return nullptr;
    const GumboVector &children = n->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto *c = static_cast<const GumboNode *>(children.data[i]);
        if (c->type != GUMBO_NODE_ELEMENT && c->type != GUMBO_NODE_TEMPLATE)
            continue;
        if (match(c))
            return c;
        if (const GumboNode *found = firstBelow(c, match))
            return found;
    }
    return nullptr;
}

} // namespace

// ====================================================================== HtmlElement

QString HtmlElement::tagName() const
{
    return m_node ? tagNameOf(asNode(m_node)).toUpper() : QString();
}

QString HtmlElement::id() const
{
    return m_node ? attributeOf(asNode(m_node), "id") : QString();
}

QString HtmlElement::attribute(const QString &name) const
{
    return m_node ? attributeOf(asNode(m_node), name.toLower().toUtf8().constData()) : QString();
}

QString HtmlElement::innerText() const
{
    if (!m_node)
        return QString();
    // The element's own block breaks fall at the very start and end: they add nothing.
    InnerText t;
    t.walk(asNode(m_node), false);
    return t.take();
}

// ====================================================================== HtmlDocument

QByteArray HtmlDocument::metaCharset(const QByteArray &bytes)
{
    // Takes the first match in the first 1024 bytes, read as Latin-1: both <meta charset=...> and
    // the charset= inside a content attribute fit; the name comes back lower-case, or empty when
    // there is none.
    static const QRegularExpression re(
        QStringLiteral("<meta[^>]*charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9_:.\\-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(bytes.left(1024)));
    return m.hasMatch() ? m.captured(1).toLatin1().toLower() : QByteArray();
}

HtmlDocument::HtmlDocument(const QByteArray &bytes, const QByteArray &charset)
{
    // A charset from the caller wins over the page's own.
    const QByteArray declared = charset.isEmpty() ? metaCharset(bytes) : charset;
    // Gumbo's tree points into the source text, so the UTF-8 buffer is kept as a member for as
    // long as the output lives.
    m_utf8 = http::decode(bytes, declared).toUtf8();
    m_output = gumbo_parse_with_options(&kGumboDefaultOptions, m_utf8.constData(), size_t(m_utf8.size()));
}

HtmlDocument::~HtmlDocument()
{
    if (m_output)
        gumbo_destroy_output(&kGumboDefaultOptions, m_output);
}

template <class Match>
HtmlElement HtmlDocument::findBelowBody(Match match) const
{
    // The body element itself is never a result; without a tree or a body nothing is found.
    const GumboNode *body = m_output ? bodyOf(m_output->root) : nullptr;
    if (!body)
        return HtmlElement();
    return HtmlElement(reinterpret_cast<const GumboInternalNode *>(firstBelow(body, match)));
}

HtmlElement HtmlDocument::elementById(const QString &id) const
{
    if (id.isEmpty())
        return HtmlElement();
    return findBelowBody([&id](const GumboNode *n) {
        const QString own = attributeOf(n, "id");
        // Elements without an id never match; case is ignored.
        return !own.isEmpty() && own.compare(id, Qt::CaseInsensitive) == 0;
    });
}

HtmlElement HtmlDocument::elementByTagName(const QString &tagName) const
{
    if (tagName.isEmpty())
        return HtmlElement();
    return findBelowBody(
        [&tagName](const GumboNode *n) { return tagNameOf(n).compare(tagName, Qt::CaseInsensitive) == 0; });
}
