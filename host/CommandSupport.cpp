#include <cstdio>
#include <fstream>
#include <iostream>
#include <vector>

#include "host/Commands.h"

namespace plug::host {

int fail(int status, const std::string& message) {
    std::cerr << "plughost: " << message << "\n";
    return status;
}

std::unique_ptr<HostedPlugin> loadPluginOrReport(const std::string& nameOrPath) {
    std::string error;
    auto plugin = HostedPlugin::load(resolvePluginPath(nameOrPath), error);
    if (!plugin) fail(1, error);
    return plugin;
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", byte);
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

bool readFileBytes(const std::string& path, std::vector<uint8_t>& out, std::string& error, std::size_t maxBytes) {
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    const std::streamoff size = f.tellg();
    if (size < 0 || static_cast<std::size_t>(size) > maxBytes) {
        error = path + " is too large";
        return false;
    }
    out.resize(static_cast<std::size_t>(size));
    f.seekg(0);
    if (size > 0 && !f.read(reinterpret_cast<char*>(out.data()), size)) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f || !f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace plug::host
