// Memory cards by profile name, each kind built from its row; "name:store" keeps the card's
// memory in $TARVIX_SYSROOT/cards/store.card.
#include <sys/stat.h>

#include <cstdlib>
#include <functional>

#include "simcards/desfire.h"
#include "simcards/memcards.h"
#include "simcards/mifare.h"

namespace simcards {
namespace {

// Turns a spec such as "row:store" into a card. The part before the colon picks a profile row, the
// row's kind picks a builder from a static table, and the builder makes the concrete card. It
// hands the same object back twice, as the owning shared pointer and as a raw Persistent pointer
// in store, so that makeProfileCard can bind a file without knowing the concrete type.
template <class C>
std::shared_ptr<Card> build(const Profile& p, Persistent*& store) {
    auto c = std::make_shared<C>(p);
    store = c.get();
    return c;
}

using Builder = std::shared_ptr<Card> (*)(const Profile&, Persistent*&);
const std::map<std::string, Builder>& builders() {
    static const std::map<std::string, Builder> b = {
        {"classic", build<MifareClassicCard>},
        {"plus", build<MifarePlusCard>},
        {"ntag", build<NtagCard>},
        {"desfire", build<DesfireCard>},
        {"at24", build<At24Card>},
        {"sle4442", build<Sle4442Card>},
        {"sle4428", build<Sle4428Card>},
        {"at88sc102", build<At88sc102Card>},
        {"at88sc1604", build<At88sc1604Card>},
        {"at88sc153",
         [](const Profile& p, Persistent*& store) -> std::shared_ptr<Card> {
             // Both zone cards share one class and differ in first command number, zone count and
             // zone size; here 3 zones of 64 bytes make 192.
             auto c = std::make_shared<At88scZoneCard>(p, 0x90, 3, 64);
             store = c.get();
             return c;
         }},
        {"at88sc1608",
         [](const Profile& p, Persistent*& store) -> std::shared_ptr<Card> {
             auto c = std::make_shared<At88scZoneCard>(p, 0x70, 8, 256);
             store = c.get();
             return c;
         }},
    };
    return b;
}

// A store name becomes a file name: letters, digits, '-' and '_' only.
bool safeName(const std::string& s) {
    if (s.empty() || s.size() > 64) return false;
    for (char c : s) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    }
    return true;
}

}  // namespace

std::shared_ptr<Card> makeProfileCard(const std::string& spec) {
    std::size_t colon = spec.find(':');
    // Without a colon, substr takes the whole spec and the card stays unbound.
    const Profile* p = findProfile(spec.substr(0, colon));
    if (p == nullptr) return nullptr;
    auto it = builders().find(p->kind);
    if (it == builders().end()) return nullptr;
    Persistent* store = nullptr;
    std::shared_ptr<Card> card = it->second(*p, store);
    if (colon != std::string::npos) {
        std::string name = spec.substr(colon + 1);
        // The name is checked before it becomes part of a path, since '/' or '.' in it could lead
        // out of the cards directory.
        if (!safeName(name) || store == nullptr) return nullptr;
        const char* root = std::getenv("TARVIX_SYSROOT");
        std::string dir = std::string(root != nullptr ? root : ".") + "/cards";
        ::mkdir(dir.c_str(), 0700);
        store->persistIn(dir + "/" + name + ".card");
    }
    return card;
}

}  // namespace simcards
