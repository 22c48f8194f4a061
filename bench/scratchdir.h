#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// A scratch folder for the simulators' logs, removed at the end.
class ScratchDir {
public:
    ScratchDir() {
        char name[] = "/tmp/kv-bench-XXXXXX";
        if (::mkdtemp(name))
            m_path = name;
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};
