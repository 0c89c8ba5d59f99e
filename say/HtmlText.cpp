// SPDX-License-Identifier: GPL-3.0-or-later
#include "say/HtmlText.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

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

// Text with runs of white space as one space.
void appendText(std::string& out, const char* text)
{
    for (const char* p = text; *p; ++p) {
        const char c = *p;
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

void walk(const xmlNode* node, PageText& page)
{
    for (const xmlNode* n = node; n; n = n->next) {
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            appendText(page.text, reinterpret_cast<const char*>(n->content));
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
            walk(n->children, page); // only for the title and the author
            page.text.clear();
            continue;
        }
        if (unseen(n))
            continue;
        if (heading(n) && page.title.empty())
            page.title = trimmed(textOf(n->children));
        const bool isBlock = block(n);
        if (isBlock)
            lineBreak(page.text);
        walk(n->children, page);
        if (isBlock)
            lineBreak(page.text);
    }
}

PageText pageOf(xmlDoc* doc)
{
    PageText page;
    walk(xmlDocGetRootElement(doc), page);
    page.text = trimmed(std::move(page.text));
    return page;
}

} // namespace

std::optional<PageText> htmlText(std::string_view utf8, std::string* error)
{
    Doc doc(htmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8",
        HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NOIMPLIED));
    if (!doc || !xmlDocGetRootElement(doc.get())) {
        *error = "no HTML document in it";
        return std::nullopt;
    }
    return pageOf(doc.get());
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
        while (!why.empty() && (why.back() == '\n' || why.back() == ' '))
            why.pop_back();
        *error = name + " is not well-formed XHTML" + (e ? " (line " + std::to_string(e->line) + ": " + why + ")" : "");
        return std::nullopt;
    }
    return pageOf(doc.get());
}

} // namespace tavimar::say
