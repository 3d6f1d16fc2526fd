/*
 * Derives the plug-in's name from the folder holding this module, dropping a ".lv2" suffix, and
 * joins it with a bundle path to name the library.
 */
#include "lv2/Lv2Bundle.h"

#include "platform/Module.h"

namespace plug::lv2 {
namespace {

std::string nameFromFolder() {
    std::string folder = platform::moduleFolder();
    // Drops the folder's last character, the trailing separator, so "/x/Echo.lv2/" yields
    // "Echo.lv2".
    if (!folder.empty()) folder.pop_back();
    const auto slash = folder.find_last_of(platform::pathSeparator());
    std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
    const std::string suffix = ".lv2";
    // A folder named exactly ".lv2" keeps its name.
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        name.resize(name.size() - suffix.size());
    }
    return name;
}

}  // namespace

const std::string& bundlePluginName() {
    // Computed once, on the first call.
    static const std::string name = nameFromFolder();
    return name;
}

std::string bundlePluginLibrary(const char* bundlePath) {
    std::string folder = bundlePath ? bundlePath : "";
    // A null or empty path gives just "<name>.so".
    if (!folder.empty() && folder.back() != platform::pathSeparator()) folder += platform::pathSeparator();
    return folder + bundlePluginName() + ".so";
}

}  // namespace plug::lv2
