// Card behaviour as data: profile rows ("name kind key=value ...") that describe the memory
// cards of the simulator, and the memory image a card can keep in a file between runs.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "simcards/card.h"

namespace simcards {

struct Profile {
    std::string name;
    std::string kind;
    std::map<std::string, std::string> params;

    std::string text(const std::string& key, const std::string& fallback = "") const;
    Bytes bytes(const std::string& key, const Bytes& fallback = {}) const;
    long number(const std::string& key, long fallback = 0) const;
};

// The built-in rows, then those of the file named by TARVIX_SIM_PROFILES (a later row of the
// same name wins). nullptr for an unknown name.
const Profile* findProfile(const std::string& name);
// Every row by name, as findProfile sees them.
const std::map<std::string, Profile>& allProfiles();
// Parses profile rows; '#' starts a comment.
std::map<std::string, Profile> parseProfiles(const std::string& text);

// A card whose memory survives the simulator: loaded from its file when inserted, written back
// after every change.
class Persistent {
public:
    virtual ~Persistent() = default;
    virtual Bytes image() const = 0;
    // False (card unchanged) when the bytes do not fit the card.
    virtual bool restore(const Bytes& image) = 0;

    // Binds the card to a file: loads it when it exists, else writes the card's image there.
    void persistIn(const std::string& path);
    // Writes the image when bound.
    void save() const;

private:
    std::string path_;
};

// A memory card of a profile row; nullptr when the name is not a profile of a memory-card kind.
std::shared_ptr<Card> makeProfileCard(const std::string& name);

}  // namespace simcards
