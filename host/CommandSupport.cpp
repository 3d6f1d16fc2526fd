#include <cstdio>
#include <fstream>
#include <iostream>
#include <vector>

#include "host/CommandLine.h"
#include "host/Commands.h"
#include "platform/FileReplace.h"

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

int refuseOverwritingInput(const CommandLine& cl, std::initializer_list<std::size_t> inputs, std::size_t output) {
    if (cl.has("force")) return 0;
    const std::string& out = cl.positional()[output];
    for (const std::size_t in : inputs) {
        if (platform::sameFile(cl.positional()[in], out)) {
            return fail(1, out + " is the input file " + cl.positional()[in] +
                               "; writing it would destroy the input (choose another output, or --force)");
        }
    }
    return 0;
}

std::string printableText(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c < 0x20 || c >= 0x7F) c = '?';
    }
    return out;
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
    return platform::writeReplacing(path, [&](const std::string& temporary, std::string& failure) {
        FILE* f = std::fopen(temporary.c_str(), "wb");
        const bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        const bool closed = f && std::fclose(f) == 0;
        if (!written || !closed) {
            failure = "cannot write " + path + ": " + platform::lastErrorText();
            return false;
        }
        return true;
    }, error);
}

bool writeFileText(const std::string& path, const std::string& text, std::string& error) {
    return writeFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()), error);
}

}  // namespace plug::host
