#include "Notebook.h"

#include "appearance/Localize.h"
#include "document/Anchors.h"
#include "document/HtmlConvert.h"
#include "document/Json.h"
#include "document/MarkdownDocument.h"
#include "document/TextFile.h"

#include <cstdlib>
#include <cwctype>
#include <initializer_list>
#include <memory>
#include <string_view>

namespace {

bool Exists(const JsonValue& value) { return value.kind != JsonKind::Null; }

// The text of a value in UTF-16; a String is converted in place, without the copy Text() makes, since
// picture outputs are megabytes of base64.
std::wstring WideText(const JsonValue& value) {
    return Utf8ToWide(value.kind == JsonKind::String ? value.text : value.Text());
}

std::wstring OutputText(const std::wstring& text) { return TrimTrailingNewlines(StripAnsiEscapes(text)); }

void AppendOutput(Document& doc, std::wstring text, bool error) {
    Block& output = doc.root.AppendChild(BlockKind::Output);
    output.text = std::move(text);
    output.error = error ? 1 : 0;
}

void AppendCaption(Document& doc, std::wstring text) {
    doc.root.AppendChild(BlockKind::Caption).AddSpan(std::move(text), 0, -1);
}

// The first of the two that exists.
const JsonValue& FindEither(const JsonValue& data, const char* key, const char* fallback) {
    const JsonValue& value = data.Find(key);
    return Exists(value) ? value : data.Find(fallback);
}

bool AppendPicture(Document& doc, const JsonValue& data) {
    const JsonValue& png = FindEither(data, "image/png", "png");
    const JsonValue& jpeg = FindEither(data, "image/jpeg", "jpeg");
    auto bytes = std::make_shared<std::string>();
    bool decoded = Exists(png) && DecodeEmbeddedBase64(WideText(png), *bytes);
    if (!decoded && Exists(jpeg)) {
        bytes->clear();  // nothing of a failed PNG attempt is kept
        decoded = DecodeEmbeddedBase64(WideText(jpeg), *bytes);
    }
    if (!decoded) return false;
    InlineSpan picture;
    picture.kind = SpanKind::Image;
    picture.text = Localize(L"Ausgabe", L"Output");
    auto image = MakeSharedRecord<SpanImage>();
    image->imageBytes = std::move(bytes);
    picture.image = std::move(image);
    doc.root.AppendChild(BlockKind::Paragraph).spans.push_back(std::move(picture));
    return true;
}

void ConvertRichOutput(Document& doc, const JsonValue& output, const std::string& type, const std::wstring& prompt) {
    const JsonValue& dataMember = output.Find("data");
    const JsonValue& data = Exists(dataMember) ? dataMember : output;
    if (type == "execute_result" || type == "pyout") AppendCaption(doc, L"Out [" + prompt + L"]:");
    if (AppendPicture(doc, data)) return;
    const JsonValue& markdown = data.Find("text/markdown");
    const JsonValue& html = data.Find("text/html");
    const JsonValue& plain = data.Find("text/plain");
    if (Exists(markdown)) {
        ParseMarkdown(WideText(markdown), doc, doc.root);
    } else if (Exists(html) && !Exists(plain)) {
        ConvertHtml(WideText(html), doc, doc.root);
    } else if (Exists(plain)) {
        AppendOutput(doc, OutputText(WideText(plain)), false);
    } else if (Exists(data.Find("text"))) {
        AppendOutput(doc, OutputText(WideText(data.Find("text"))), false);
    }
}

void ConvertOutput(Document& doc, const JsonValue& output, const std::wstring& prompt) {
    const std::string& type = output.Find("output_type").text;
    if (type == "stream") {
        // Version 3 names the stream in "stream", version 4 in "name".
        const JsonValue& name = FindEither(output, "name", "stream");
        AppendOutput(doc, OutputText(WideText(output.Find("text"))), name.text == "stderr");
    } else if (type == "error" || type == "pyerr") {
        std::wstring text = WideText(output.Find("ename")) + L": " + WideText(output.Find("evalue"));
        for (const JsonValue& line : output.Find("traceback").items) text += L"\n" + WideText(line);
        AppendOutput(doc, OutputText(text), true);
    } else {
        ConvertRichOutput(doc, output, type, prompt);
    }
}

// A heading cell of version 3: its text is one heading of its level (1 to 6, 1 when the level is missing),
// read as the Markdown heading it stands for, so that it gets its anchor and inline styles like any other.
void AppendHeadingCell(Document& doc, const std::wstring& source, const JsonValue& levelValue) {
    double level = levelValue.kind == JsonKind::Number ? std::strtod(levelValue.text.c_str(), nullptr) : 1.0;
    if (!(level >= 1)) level = 1;  // NaN too
    if (level > 6) level = 6;
    std::wstring line(size_t(level), L'#');
    line += L' ';
    // A heading is one line: the lines of a cell's source join with blanks.
    for (wchar_t c : source) line += c == L'\n' || c == L'\r' ? L' ' : c;
    ParseMarkdown(line, doc, doc.root);
}

void ConvertCell(Document& doc, const JsonValue& cell, const std::wstring& language) {
    const std::string& type = cell.Find("cell_type").text;
    const JsonValue& sourceMember = cell.Find("source");
    std::wstring source = WideText(Exists(sourceMember) ? sourceMember : cell.Find("input"));
    if (type == "markdown") {
        ParseMarkdown(source, doc, doc.root);
        return;
    }
    if (type == "heading") {
        AppendHeadingCell(doc, source, cell.Find("level"));
        return;
    }
    if (type != "code") {
        doc.root.AppendChild(BlockKind::CodeBlock).text = std::move(source);
        return;
    }
    const JsonValue& count = cell.Find("execution_count");
    const JsonValue& number = Exists(count) ? count : cell.Find("prompt_number");
    const std::wstring prompt = number.kind == JsonKind::Number ? Utf8ToWide(number.text) : L" ";
    AppendCaption(doc, L"In [" + prompt + L"]:");
    Block& code = doc.root.AppendChild(BlockKind::CodeBlock);
    code.text = std::move(source);
    code.SetLanguage(language);
    for (const JsonValue& output : cell.Find("outputs").items) ConvertOutput(doc, output, prompt);
}

// Version 4 keeps the cells at the top; versions 2 and 3 inside the first worksheet.
const JsonValue* FindCells(const JsonValue& root) {
    const JsonValue& cells = root.Find("cells");
    if (cells.kind == JsonKind::Array) return &cells;
    const JsonValue& worksheets = root.Find("worksheets");
    if (worksheets.items.empty()) return nullptr;
    return &worksheets.items.front().Find("cells");
}

// Whether the tree has a notebook's shape: an object whose cells (at the top, or in the first worksheet)
// are an array. A file without worksheets has no cells, but is still shaped like one.
bool IsNotebookShaped(const JsonValue& root) {
    if (root.kind != JsonKind::Object) return false;
    const JsonValue& cells = root.Find("cells");
    if (Exists(cells)) return cells.kind == JsonKind::Array;
    const JsonValue& worksheets = root.Find("worksheets");
    if (worksheets.kind != JsonKind::Array) return false;
    return worksheets.items.empty() || worksheets.items.front().Find("cells").kind == JsonKind::Array;
}

JsonValue* FindMember(JsonValue& object, std::string_view key) {
    for (JsonMember& member : object.members) {
        if (member.key == key) return &member.value;
    }
    return nullptr;
}

// Versions 2 and 3 were written with the line feeds split off the lines of a text or kept on them; as
// Jupyter reads them, lines whose first one has no line feed are joined with one.
void RejoinLines(JsonValue* lines) {
    if (!lines || lines->kind != JsonKind::Array || lines->items.empty()) return;
    const std::string& first = lines->items.front().text;
    if (!first.empty() && (first.back() == '\n' || first.back() == '\r')) return;
    std::string joined;
    bool started = false;
    for (const JsonValue& line : lines->items) {
        if (line.kind != JsonKind::String) continue;
        if (started) joined += '\n';
        started = true;
        joined += line.text;
    }
    lines->kind = JsonKind::String;
    lines->text = std::move(joined);
    lines->items.clear();
}

void RejoinOutputLines(JsonValue& output) {
    for (const char* key : {"text", "text/plain", "text/html", "text/markdown"}) RejoinLines(FindMember(output, key));
}

void RejoinWorksheetLines(JsonValue& root) {
    JsonValue* worksheets = FindMember(root, "worksheets");
    if (FindMember(root, "cells") || !worksheets || worksheets->items.empty()) return;
    JsonValue* cells = FindMember(worksheets->items.front(), "cells");
    if (!cells) return;
    for (JsonValue& cell : cells->items) {
        RejoinLines(FindMember(cell, "source"));
        RejoinLines(FindMember(cell, "input"));
        JsonValue* outputs = FindMember(cell, "outputs");
        if (!outputs) continue;
        for (JsonValue& output : outputs->items) {
            RejoinOutputLines(output);
            if (JsonValue* data = FindMember(output, "data")) RejoinOutputLines(*data);
        }
    }
}

}  // namespace

std::wstring StripAnsiEscapes(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == 0x1B && i + 1 < text.size() && text[i + 1] == L'[') {
            size_t end = i + 2;
            while (end < text.size() && !std::iswalpha(static_cast<wint_t>(text[end]))) ++end;
            i = end;  // past the letter, or past the end when none follows
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

std::wstring TrimTrailingNewlines(std::wstring text) {
    const size_t keep = text.find_last_not_of(L"\n\r ");
    text.erase(keep == std::wstring::npos ? 0 : keep + 1);
    return text;
}

void ConvertNotebook(const std::string& utf8, Document& doc) {
    JsonValue root;
    const bool valid = ReadNotebookJson(utf8, root);
    RejoinWorksheetLines(root);

    const JsonValue& metadata = root.Find("metadata");
    std::wstring language = WideText(metadata.Find("language_info").Find("name"));
    if (language.empty()) language = WideText(metadata.Find("kernelspec").Find("language"));
    if (language.empty()) language = L"python";

    std::wstring title = L"Jupyter Notebook";
    const std::wstring kernel = WideText(metadata.Find("kernelspec").Find("display_name"));
    if (!kernel.empty()) title += L"  \x00B7  " + kernel;
    AppendCaption(doc, std::move(title));

    if (!valid || !IsNotebookShaped(root)) {
        const wchar_t* notice =
            Localize(L"Die Datei ist kein g\x00FCltiges JSON \x2013 angezeigt wird, was gelesen werden konnte.",
                     L"The file is not valid JSON \x2013 showing what could be read.");
        AppendOutput(doc, notice, true);
    }

    const JsonValue* cells = FindCells(root);
    if (!cells || cells->kind != JsonKind::Array) return;
    for (const JsonValue& cell : cells->items) ConvertCell(doc, cell, language);
}
