// PrintSupport.h - what the print tests share: the PDF printer's output folder and the folder the finished
// PDFs go to (from the environment that scripts/with-pdf-printer.sh sets), job names tagged with the run,
// waiting for a job's PDF, and the numbered document that scripts/check-print.py reads back.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// A folder named by an environment variable, as a Windows path ending in a separator; empty when unset.
inline std::wstring FolderFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::wstring();
    std::string path = value;
    if (path[0] == '/') path = "Z:" + path;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    if (path.back() != '\\') path += '\\';
    return std::wstring(path.begin(), path.end());
}

struct PrintJob {
    std::wstring pdfFolder = FolderFromEnvironment("KESTRANA_PDF_DIR");
    std::wstring outFolder = FolderFromEnvironment("KESTRANA_PRINT_OUT");
};

// The document (and so the job) name of a case: tagged with the run, as other runs share the printer.
inline std::wstring JobName(const wchar_t* name) {
    const char* tag = std::getenv("KESTRANA_PRINT_TAG");
    const std::string t = tag ? tag : "run";
    return L"kestrana-" + std::wstring(t.begin(), t.end()) + L"-" + name;
}

inline std::vector<std::wstring> PdfsStartingWith(const std::wstring& folder, const std::wstring& prefix) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + prefix + L"*.pdf").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do names.push_back(found.cFileName);
    while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

inline void DeletePdfsStartingWith(const std::wstring& folder, const std::wstring& prefix) {
    for (const std::wstring& old : PdfsStartingWith(folder, prefix)) DeleteFileW((folder + old).c_str());
}

// A PDF of the job, once the printer has finished writing it: its size stays the same for a while.
inline std::wstring WaitForPdf(const std::wstring& folder, const std::wstring& prefix, int seconds) {
    long long lastSize = -1;
    int steady = 0;
    for (int i = 0; i < seconds * 10; ++i) {
        const auto names = PdfsStartingWith(folder, prefix);
        if (!names.empty()) {
            WIN32_FILE_ATTRIBUTE_DATA data;
            if (GetFileAttributesExW((folder + names[0]).c_str(), GetFileExInfoStandard, &data)) {
                const long long size = (long long)data.nFileSizeHigh << 32 | data.nFileSizeLow;
                steady = size > 0 && size == lastSize ? steady + 1 : 0;
                lastSize = size;
                if (steady >= 5) return folder + names[0];
            }
        }
        Sleep(100);
    }
    return std::wstring();
}

// Moves the finished PDF of the case's job to the output folder under the case's name; empty when the job
// made no PDF in time, else the new path.
inline std::wstring CollectPdf(const wchar_t* name, int seconds = 60) {
    const PrintJob job;
    const std::wstring pdf = WaitForPdf(job.pdfFolder, JobName(name), seconds);
    if (pdf.empty()) return pdf;
    const std::wstring target = job.outFolder + std::wstring(name) + L".pdf";
    DeleteFileW(target.c_str());
    return MoveFileW(pdf.c_str(), target.c_str()) ? target : std::wstring();
}

// A heading and numbered paragraphs, which the PDF check expects whole and in order.
inline std::string PrintParagraphs(int count) {
    std::string text = "# Printed document\n\n";
    for (int i = 1; i <= count; ++i) {
        char line[64];
        snprintf(line, sizeof line, "Paragraph %04d of the printed document.\n\n", i);
        text += line;
    }
    return text;
}

#define REQUIRE_PRINTER()                                             \
    if (PrintJob().pdfFolder.empty() || PrintJob().outFolder.empty()) \
        GTEST_SKIP() << "no PDF printer set up (KESTRANA_PDF_DIR and KESTRANA_PRINT_OUT)";
