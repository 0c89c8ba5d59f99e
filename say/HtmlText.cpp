// SPDX-License-Identifier: GPL-3.0-or-later
#include "say/HtmlText.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cctype>
#include <cstring>
#include <memory>

namespace tavimar::say {

namespace {

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

bool named(const xmlNode* node, const char* name)
{
    return node->name && xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

bool unseen(const xmlNode* node)
{
    for (const char* n : {"script", "style", "head", "template", "noscript", "svg", "math", "object", "iframe", "rt", "rp"})
        if (named(node, n))
            return true;
    return false;
}

bool block(const xmlNode* node)
{
    for (const char* n : {"p", "div", "br", "h1", "h2", "h3", "h4", "h5", "h6", "li", "tr", "td", "th", "dt", "dd",
             "section", "article", "blockquote", "pre", "hr", "header", "footer", "aside", "nav", "figcaption",
             "title", "table", "ul", "ol", "dl", "body"})
        if (named(node, n))
            return true;
    return false;
}

std::string attribute(const xmlNode* node, const char* name)
{
    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string out = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return out;
}

// Whether a space-separated list of words (class, epub:type, role) holds a word.
bool hasWord(const std::string& list, std::string_view word)
{
    std::size_t start = 0;
    while (start < list.size()) {
        const std::size_t end = std::min(list.find_first_of(" \t\n\r\f", start), list.size());
        std::string lower;
        for (std::size_t i = start; i < end; ++i)
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(list[i])));
        if (lower == word)
            return true;
        start = end + 1;
    }
    return false;
}

// The roles a page gives an element: its epub:type (prefixed or not) and its ARIA role.
bool hasRole(const xmlNode* node, std::string_view role)
{
    const std::string types = attribute(node, "type") + " " + attribute(node, "epub:type");
    return hasWord(types, role) || hasWord(attribute(node, "role"), "doc-" + std::string(role));
}

bool hiddenByStyle(const xmlNode* node)
{
    std::string style;
    for (char c : attribute(node, "style"))
        if (!std::isspace(static_cast<unsigned char>(c)))
            style += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return style.find("display:none") != std::string::npos || style.find("visibility:hidden") != std::string::npos;
}

// What a reader of the page never sees as its text: hidden elements, navigation (but a book's
// own table of contents), DocBook's navigation header and footer.
bool notShown(const xmlNode* node)
{
    if (xmlHasProp(node, reinterpret_cast<const xmlChar*>("hidden")) || hiddenByStyle(node)
        || attribute(node, "aria-hidden") == "true")
        return true;
    if (named(node, "nav"))
        return !hasRole(node, "toc");
    const std::string classes = attribute(node, "class");
    return hasWord(classes, "navheader") || hasWord(classes, "navfooter");
}

std::string textOf(const xmlNode* node);

// A footnote reference mark: "1", "[2]", "（3）", "*".
bool noteMark(std::string text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    std::string_view t = std::string_view(text).substr(i);
    if (t == "*" || t == "†" || t == "‡")
        return true;
    for (std::string_view open : {"[", "(", "（", "［"})
        if (t.starts_with(open)) {
            t.remove_prefix(open.size());
            break;
        }
    for (std::string_view close : {"]", ")", "）", "］"})
        if (t.ends_with(close)) {
            t.remove_suffix(close.size());
            break;
        }
    return !t.empty() && t.size() <= 3 && t.find_first_not_of("0123456789") == std::string_view::npos;
}

bool linksWithin(const xmlNode* node)
{
    if (named(node, "a") && attribute(node, "href").find('#') != std::string::npos)
        return true;
    for (const xmlNode* c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && linksWithin(c))
            return true;
    return false;
}

// A link to a footnote, where the note's mark stands in the text: marked as one, or a mark
// in superscript that links within the book. A superscript that links nowhere (a power) stays.
bool noteReference(const xmlNode* node)
{
    if (named(node, "a") && (hasRole(node, "noteref") || hasWord(attribute(node, "class"), "footnote")
                                || hasWord(attribute(node, "class"), "footnote-ref") || hasWord(attribute(node, "class"), "noteref")))
        return true;
    if (named(node, "sup"))
        return noteMark(textOf(node->children)) && linksWithin(node);
    if (named(node, "a") && attribute(node, "href").find('#') != std::string::npos && noteMark(textOf(node->children))) {
        for (const xmlNode* c = node->children; c; c = c->next)
            if (named(c, "sup"))
                return true;
        return node->parent && named(node->parent, "sup");
    }
    return false;
}

bool heading(const xmlNode* node)
{
    return named(node, "h1") || named(node, "h2") || named(node, "h3");
}

void lineBreak(std::string& out)
{
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    if (!out.empty() && out.back() != '\n')
        out += '\n';
}

// Text with runs of white space as one space; in preformatted text a line break stays one.
void appendText(std::string& out, const char* text, bool preformatted = false)
{
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        if (preformatted && c == '\n') {
            lineBreak(out);
            continue;
        }
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f') {
            if (!out.empty() && out.back() != ' ' && out.back() != '\n')
                out += ' ';
        } else {
            out += c;
        }
    }
}

std::string textOf(const xmlNode* node)
{
    std::string out;
    for (const xmlNode* n = node; n; n = n->next) {
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE)
            appendText(out, reinterpret_cast<const char*>(n->content));
        else if (n->type == XML_ELEMENT_NODE && !unseen(n))
            out += textOf(n->children);
    }
    return out;
}

std::string trimmed(std::string s)
{
    const auto first = s.find_first_not_of(" \n");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \n") - first + 1);
}

// Deeper than this, a page is refused rather than read in part (or the stack run over).
constexpr int kMaxDepth = 2048;

struct Walk {
    PageText page;
    int preformatted = 0; // inside how many <pre>
    bool tooDeep = false;
};

void walk(const xmlNode* node, Walk& w, int depth = 0)
{
    PageText& page = w.page;
    if (depth > kMaxDepth) {
        w.tooDeep = true;
        return;
    }
    for (const xmlNode* n = node; n; n = n->next) {
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            appendText(page.text, reinterpret_cast<const char*>(n->content), w.preformatted > 0);
            continue;
        }
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (named(n, "title") && page.title.empty()) {
            page.title = trimmed(textOf(n->children));
            continue;
        }
        if (named(n, "meta")) {
            xmlChar* name = xmlGetProp(n, reinterpret_cast<const xmlChar*>("name"));
            xmlChar* content = xmlGetProp(n, reinterpret_cast<const xmlChar*>("content"));
            if (name && content && xmlStrcasecmp(name, reinterpret_cast<const xmlChar*>("author")) == 0)
                page.author = reinterpret_cast<const char*>(content);
            xmlFree(name);
            xmlFree(content);
            continue;
        }
        if (named(n, "head")) {
            walk(n->children, w, depth + 1); // only for the title and the author
            page.text.clear();
            continue;
        }
        if (unseen(n) || notShown(n) || noteReference(n))
            continue;
        if (heading(n) && page.title.empty())
            page.title = trimmed(textOf(n->children));
        const bool isBlock = block(n);
        const bool pre = named(n, "pre") || named(n, "listing") || named(n, "xmp");
        if (isBlock)
            lineBreak(page.text);
        w.preformatted += pre;
        walk(n->children, w, depth + 1);
        w.preformatted -= pre;
        if (isBlock)
            lineBreak(page.text);
    }
}

std::optional<PageText> pageOf(xmlDoc* doc, std::string* error)
{
    Walk w;
    walk(xmlDocGetRootElement(doc), w);
    if (w.tooDeep) {
        *error = "its elements are nested deeper than " + std::to_string(kMaxDepth) + " levels";
        return std::nullopt;
    }
    w.page.text = trimmed(std::move(w.page.text));
    return std::move(w.page);
}

} // namespace

std::optional<PageText> htmlText(std::string_view utf8, std::string* error)
{
    // Without HUGE the parser stops at 256 levels and drops the rest of the page unsaid; the
    // walk sets its own limit. HTML has no entities of its own to expand.
    Doc doc(htmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8",
        HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NOIMPLIED
            | XML_PARSE_HUGE));
    if (!doc || !xmlDocGetRootElement(doc.get())) {
        *error = "no HTML document in it";
        return std::nullopt;
    }
    return pageOf(doc.get(), error);
}

std::optional<PageText> xhtmlText(std::string_view bytes, const std::string& name, std::string* error)
{
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
        *error = name + " is too large";
        return std::nullopt;
    }
    xmlResetLastError();
    Doc doc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) {
        const xmlError* e = xmlGetLastError();
        if (e && (e->code == XML_ERR_UNDECLARED_ENTITY || e->code == XML_WAR_UNDECLARED_ENTITY)) {
            // Named entities of HTML (&nbsp;) in a book made for the XHTML DTD.
            std::string utf8(bytes);
            return htmlText(utf8, error);
        }
        std::string why = e && e->message ? e->message : "not well-formed";
        // The parser's own words name an option the user has not got.
        if (why.starts_with("Excessive depth"))
            why = "its elements are nested deeper than 256 levels";
        while (!why.empty() && (why.back() == '\n' || why.back() == ' '))
            why.pop_back();
        *error = name + " is not well-formed XHTML" + (e ? " (line " + std::to_string(e->line) + ": " + why + ")" : "");
        return std::nullopt;
    }
    auto page = pageOf(doc.get(), error);
    if (!page)
        *error = name + ": " + *error;
    return page;
}

} // namespace tavimar::say
