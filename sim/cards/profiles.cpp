// Profile rows of the memory cards and the files that keep a card's memory between runs.
#include "simcards/profiles.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "profile_rows.h"

namespace simcards {

// Turns text rows into named parameter sets and gives cards a file that carries their memory from
// run to run. allProfiles() parses the rows once, findProfile() looks them up, and the typed
// getters return the caller's fallback for absent keys. Persistent relies on the card's own
// image() and restore() for the file contents.
std::string Profile::text(const std::string& key, const std::string& fallback) const {
    auto it = params.find(key);
    return it == params.end() ? fallback : it->second;
}

Bytes Profile::bytes(const std::string& key, const Bytes& fallback) const {
    auto it = params.find(key);
    return it == params.end() ? fallback : hex(it->second);
}

long Profile::number(const std::string& key, long fallback) const {
    auto it = params.find(key);
    if (it == params.end()) return fallback;
    char* end = nullptr;
    // Base 0 accepts "0x0A" as well as "10". Text left over after the number, as in "16k", gives
    // the fallback.
    long v = std::strtol(it->second.c_str(), &end, 0);
    return end != nullptr && *end == '\0' ? v : fallback;
}

std::map<std::string, Profile> parseProfiles(const std::string& text) {
    std::map<std::string, Profile> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        Profile p;
        // Blank lines, comment lines and rows without both a name and a kind are skipped.
        if (!(words >> p.name >> p.kind)) continue;
        std::string kv;
        while (words >> kv) {
            std::size_t eq = kv.find('=');
            // Split at the first '=', so a value may contain more of them. Words without one are
            // ignored.
            if (eq != std::string::npos) p.params[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        // A later row replaces an earlier one of the same name whole; parameters are not merged.
        out[p.name] = p;
    }
    return out;
}

const std::map<std::string, Profile>& allProfiles() {
    static const std::map<std::string, Profile> all = [] {
        std::string text = kProfileRows;
        if (const char* extra = std::getenv("TARVIX_SIM_PROFILES")) {
            std::ifstream f(extra);
            // Added after the built-in rows so that its rows win. The line break keeps its first
            // row from joining the last built-in one.
            text += "\n" + std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        }
        return parseProfiles(text);
    }();
    return all;
}

// The map is built once and not changed, so the pointer stays valid while the program runs.
const Profile* findProfile(const std::string& name) {
    const auto& all = allProfiles();
    auto it = all.find(name);
    return it == all.end() ? nullptr : &it->second;
}

void Persistent::persistIn(const std::string& path) {
    path_ = path;
    std::ifstream f(path, std::ios::binary);
    if (f) {
        Bytes stored((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // A missing file or an image the card refuses falls through to save(), which writes the
        // card's current state to the path.
        if (restore(stored)) return;
    }
    save();
}

void Persistent::save() const {
    if (path_.empty()) return;
    Bytes img = image();
    std::string tmp = path_ + ".new";
    {
        // The inner scope closes the stream, and so flushes it, before the rename.
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
        if (!f) return;
    }
    // Replaced whole, so a simulator stopped mid-write leaves the previous image.
    std::rename(tmp.c_str(), path_.c_str());
}

}  // namespace simcards
