// TestSupport.h - small helpers shared by the test executables.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

// Path of a file under tests/data, in the form the platform's file functions take. Under wine a Unix
// absolute path is reached through drive Z:.
inline std::string TestDataPathUtf8(const std::string& relative) {
    const char* root = std::getenv("KESTRANA_TEST_DATA");
    std::string path = std::string(root ? root : "tests/data") + "/" + relative;
#ifdef _WIN32
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
#endif
    return path;
}

inline std::wstring TestDataPath(const std::string& relative) {
    std::string p = TestDataPathUtf8(relative);
    return std::wstring(p.begin(), p.end());  // fixture paths are ASCII
}

inline std::string ReadTestData(const std::string& relative) {
    std::ifstream in(TestDataPathUtf8(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
