#pragma once
// A fresh user data directory for one test, removed with it. Declare it before the world that uses it, so
// the world (and its preference store) goes first.
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

struct TempDataDir {
    explicit TempDataDir(const std::string& prefix)
        : path(std::filesystem::temp_directory_path() /
               (prefix + "-" + std::to_string(std::random_device{}()) + "-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path);
    }
    ~TempDataDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempDataDir(const TempDataDir&) = delete;
    TempDataDir& operator=(const TempDataDir&) = delete;
    std::string string() const { return path.string(); }

    std::filesystem::path path;
};
