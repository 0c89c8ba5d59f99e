// SPDX-License-Identifier: GPL-3.0-or-later
#include "say/EpubReader.h"

#include "say/HtmlText.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zip.h>

#include <map>
#include <memory>
#include <vector>

namespace tavimar::say {

namespace {

struct ZipClose {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

std::string attr(const xmlNode* node, const char* name)
{
    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string out = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return out;
}

bool named(const xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

std::string textOf(const xmlNode* node)
{
    xmlChar* v = xmlNodeGetContent(node);
    std::string raw = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    std::string out;
    for (char c : raw) {
        const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (space && (out.empty() || out.back() == ' '))
            continue;
        out += space ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// Every element below node (node included), depth first.
template <typename F>
void forEach(xmlNode* node, const F& f)
{
    for (xmlNode* n = node; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        f(n);
        forEach(n->children, f);
    }
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string withoutFragment(const std::string& href) { return href.substr(0, href.find('#')); }

class Archive {
public:
    Archive(zip_t* zip, EpubReader::Limits limits) : m_zip(zip), m_limits(limits) { }

    std::optional<std::string> file(const std::string& name, std::string* error)
    {
        const zip_int64_t index = zip_name_locate(m_zip.get(), name.c_str(), 0);
        zip_stat_t st;
        if (index < 0 || zip_stat_index(m_zip.get(), static_cast<zip_uint64_t>(index), 0, &st) != 0) {
            *error = "the book lacks " + name;
            return std::nullopt;
        }
        if ((st.valid & ZIP_STAT_SIZE) && (st.size > m_limits.entryBytes || st.size > m_limits.totalBytes - m_used)) {
            *error = "the book's " + name + " unpacks to more than the " + std::to_string(m_limits.entryBytes >> 20)
                + " MB allowed for one file";
            return std::nullopt;
        }
        zip_file_t* f = zip_fopen_index(m_zip.get(), static_cast<zip_uint64_t>(index), 0);
        if (!f) {
            *error = "cannot unpack " + name + " from the book: " + zip_strerror(m_zip.get());
            return std::nullopt;
        }
        // The declared size is not trusted: the reading stops at the limit whatever it says.
        const std::uint64_t limit = std::min(m_limits.entryBytes, m_limits.totalBytes - m_used);
        std::string out;
        char buffer[65536];
        zip_int64_t n = 0;
        while ((n = zip_fread(f, buffer, sizeof buffer)) > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
            if (out.size() > limit) {
                zip_fclose(f);
                *error = "the book's " + name + " unpacks to more than the " + std::to_string(m_limits.entryBytes >> 20)
                    + " MB allowed for one file";
                return std::nullopt;
            }
        }
        const bool failed = n < 0;
        std::string why = failed ? zip_file_strerror(f) : "";
        zip_fclose(f);
        if (failed) {
            *error = "cannot unpack " + name + " from the book: " + why;
            return std::nullopt;
        }
        m_used += out.size();
        return out;
    }

private:
    std::unique_ptr<zip_t, ZipClose> m_zip;
    EpubReader::Limits m_limits;
    std::uint64_t m_used = 0;
};

Doc parseXml(const std::string& bytes, const std::string& name, std::string* error)
{
    Doc doc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc || !xmlDocGetRootElement(doc.get()))
        *error = "the book's " + name + " is not well-formed XML";
    return doc;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<std::string> EpubReader::resolve(std::string_view base, std::string_view href)
{
    std::string decoded;
    for (std::size_t i = 0; i < href.size(); ++i) {
        if (href[i] == '%' && i + 2 < href.size() + 0 && hexValue(href[i + 1]) >= 0 && hexValue(href[i + 2]) >= 0) {
            decoded += static_cast<char>(hexValue(href[i + 1]) * 16 + hexValue(href[i + 2]));
            i += 2;
        } else {
            decoded += href[i];
        }
    }
    if (decoded.starts_with('/') || decoded.find(':') != std::string::npos || decoded.find('\\') != std::string::npos)
        return std::nullopt;
    std::vector<std::string> parts;
    const std::string whole = std::string(base) + decoded;
    std::size_t start = 0;
    while (start <= whole.size()) {
        const std::size_t slash = std::min(whole.find('/', start), whole.size());
        const std::string part = whole.substr(start, slash - start);
        if (part == "..") {
            if (parts.empty())
                return std::nullopt;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : "/") + p;
    if (out.empty())
        return std::nullopt;
    return out;
}

std::optional<Document> EpubReader::read(std::string_view bytes, std::string* error, Limits limits)
{
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &ze);
    zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &ze) : nullptr;
    if (!zip) {
        *error = std::string("not a readable EPUB archive: ") + zip_error_strerror(&ze);
        if (source)
            zip_source_free(source);
        zip_error_fini(&ze);
        return std::nullopt;
    }
    zip_error_fini(&ze);
    Archive archive(zip, limits);

    // The package: container.xml names it.
    const auto container = archive.file("META-INF/container.xml", error);
    if (!container)
        return std::nullopt;
    Doc containerDoc = parseXml(*container, "META-INF/container.xml", error);
    if (!containerDoc)
        return std::nullopt;
    std::string opfHref;
    forEach(xmlDocGetRootElement(containerDoc.get()), [&](xmlNode* n) {
        if (opfHref.empty() && named(n, "rootfile"))
            opfHref = attr(n, "full-path");
    });
    const auto opfPath = resolve("", opfHref);
    if (!opfPath) {
        *error = "the book's package path " + opfHref + " leads out of the archive";
        return std::nullopt;
    }
    const auto opf = archive.file(*opfPath, error);
    if (!opf)
        return std::nullopt;
    Doc opfDoc = parseXml(*opf, *opfPath, error);
    if (!opfDoc)
        return std::nullopt;
    const std::string base = folderOf(*opfPath);

    Document book;
    struct Item {
        std::string href;
        std::string properties;
    };
    std::map<std::string, Item> manifest;
    std::vector<std::string> spine;
    std::string ncxId;
    std::string badHref;
    forEach(xmlDocGetRootElement(opfDoc.get()), [&](xmlNode* n) {
        if (named(n, "title") && book.title.empty())
            book.title = textOf(n);
        else if (named(n, "creator") && book.author.empty())
            book.author = textOf(n);
        else if (named(n, "item"))
            manifest[attr(n, "id")] = {attr(n, "href"), attr(n, "properties")};
        else if (named(n, "spine"))
            ncxId = attr(n, "toc");
        else if (named(n, "itemref"))
            spine.push_back(attr(n, "idref"));
    });

    const auto pathOf = [&](const std::string& href, const std::string& folder) -> std::optional<std::string> {
        const auto path = resolve(folder, withoutFragment(href));
        if (!path)
            *error = "the book's path " + href + " leads out of the archive";
        return path;
    };

    // Chapter titles by the page they start in, from the table of contents.
    std::map<std::string, std::string> titles;
    std::string tocPath;
    for (const auto& [id, item] : manifest) {
        if ((" " + item.properties + " ").find(" nav ") != std::string::npos)
            tocPath = item.href;
    }
    if (tocPath.empty() && manifest.count(ncxId))
        tocPath = manifest[ncxId].href;
    if (!tocPath.empty()) {
        const auto path = pathOf(tocPath, base);
        if (!path)
            return std::nullopt;
        const auto toc = archive.file(*path, error);
        if (!toc)
            return std::nullopt;
        Doc tocDoc = parseXml(*toc, *path, error);
        if (!tocDoc)
            return std::nullopt;
        const std::string tocFolder = folderOf(*path);
        forEach(xmlDocGetRootElement(tocDoc.get()), [&](xmlNode* n) {
            std::string href;
            std::string title;
            if (named(n, "a")) {
                href = attr(n, "href");
                title = textOf(n);
            } else if (named(n, "navPoint")) {
                forEach(n->children, [&](xmlNode* c) {
                    if (named(c, "text") && title.empty())
                        title = textOf(c);
                    if (named(c, "content") && href.empty())
                        href = attr(c, "src");
                });
            }
            if (href.empty() || title.empty())
                return;
            const auto target = resolve(tocFolder, withoutFragment(href));
            if (!target) {
                badHref = href;
                return;
            }
            titles.emplace(*target, title);
        });
    }
    if (!badHref.empty()) {
        *error = "the book's path " + badHref + " leads out of the archive";
        return std::nullopt;
    }

    for (const std::string& id : spine) {
        const auto item = manifest.find(id);
        if (item == manifest.end())
            continue;
        const auto path = pathOf(item->second.href, base);
        if (!path)
            return std::nullopt;
        const auto page = archive.file(*path, error);
        if (!page)
            return std::nullopt;
        const auto text = xhtmlText(*page, "the book's " + *path, error);
        if (!text)
            return std::nullopt;
        const auto title = titles.find(*path);
        if (title == titles.end() && !book.chapters.empty()) {
            // A page the table of contents does not name goes on with the chapter before it.
            if (!text->text.empty())
                book.chapters.back().text += "\n" + text->text;
            continue;
        }
        if (text->text.empty() && title == titles.end())
            continue;
        book.chapters.push_back({title != titles.end() ? title->second : std::string(), text->text});
    }
    // A book without text is told as any empty document is, by the caller.
    return book;
}

} // namespace tavimar::say
