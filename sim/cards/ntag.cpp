// NTAG213/215/216: pages, version, counter, password with its acknowledge and AUTH0.
#include <algorithm>
#include <cstring>

#include "simcards/mifare.h"

namespace simcards {
namespace {
// Models the tag as an array of 4-byte pages, with the password and the read counter held beside
// it. Reads and writes first ask guarded(), which weighs the page number, the configuration pages
// and the authenticated_ flag that authenticate() sets. The constructor and protect() fill the two
// configuration bytes. image() and restore() must agree on one layout: pages, password, then three
// counter bytes.
constexpr std::uint8_t kProtectReads = 0x80;
constexpr std::uint8_t kCounterOn = 0x10;
constexpr std::size_t kOtpPages = 4;  // UID pages, lock bytes and capability container
}  // namespace

NtagCard::NtagCard(const Profile& p) {
    std::size_t pages = static_cast<std::size_t>(p.number("pages", 45));
    pages_.assign(pages * kPage, 0);
    version = p.bytes("version", hex("00 04 04 02 01 00 0F 03"));
    identity.type = static_cast<std::uint8_t>(p.number("type", 0x0A));
    identity.uid = p.bytes("uid", hex("04 53 6B 2A 9C 51 80"));
    identity.cardType = static_cast<std::uint16_t>(p.number("atqa", 0x0044));
    identity.sak = 0x00;
    identity.info = {0x00, 0x44, 0x00};
    const Bytes& u = identity.uid;
    // For 04 53 6B 2A 9C 51 80 the check bytes are B4 and 67, giving pages 04 53 6B B4 and 2A 9C
    // 51 80, then 67 at the start of page 2. A UID of another length leaves these pages at zero.
    if (u.size() == 7) {
        // UID with its two check bytes over pages 0 to 2.
        std::uint8_t head[] = {u[0], u[1], u[2], static_cast<std::uint8_t>(0x88 ^ u[0] ^ u[1] ^ u[2]), u[3],
                               u[4], u[5], u[6], static_cast<std::uint8_t>(u[3] ^ u[4] ^ u[5] ^ u[6])};
        std::memcpy(pages_.data(), head, sizeof head);
    }
    Bytes cc = p.bytes("cc", hex("E1 10 12 00"));
    // A longer value is cut at one page so it cannot run into page 4.
    std::memcpy(pages_.data() + 3 * kPage, cc.data(), std::min(cc.size(), kPage));
    // The first guarded page is byte 3 of the first configuration page; the access flags are byte
    // 0 of the next one.
    pages_[cfg0() * kPage + 3] = static_cast<std::uint8_t>(p.number("auth0", 0xFF));
    pages_[(cfg0() + 1) * kPage] = static_cast<std::uint8_t>(p.number("access", 0x00));
    pwd_ = p.bytes("pwd", hex("FF FF FF FF"));
    counter = static_cast<std::uint32_t>(p.number("counter", 0));
}

Bytes NtagCard::image() const {
    Bytes out = pages_;
    out.insert(out.end(), pwd_.begin(), pwd_.end());
    // Low byte first; three bytes are enough because fastRead stops counting at 0xFFFFFF. With 45
    // pages the image is 180 + 4 + 3 = 187 bytes.
    for (int i = 0; i < 3; ++i) out.push_back(static_cast<std::uint8_t>(counter >> (8 * i)));
    return out;
}

bool NtagCard::restore(const Bytes& image) {
    if (image.size() != pages_.size() + kPage + 3) return false;
    pages_.assign(image.begin(), image.begin() + static_cast<long>(pages_.size()));
    pwd_.assign(image.begin() + static_cast<long>(pages_.size()), image.end() - 3);
    const std::uint8_t* c = &image[image.size() - 3];
    counter = c[0] | (c[1] << 8) | (c[2] << 16);
    return true;
}

bool NtagCard::guarded(std::size_t page, bool write) const {
    // Pages below the limit are open to all, and a successful authentication lifts the guard
    // everywhere. Above it, writes are always guarded and reads only with the kProtectReads bit.
    if (authenticated_ || page < auth0()) return false;
    return write || (access() & kProtectReads) != 0;
}

CardStatus NtagCard::fastRead(std::size_t start, std::size_t end, Bytes& out) {
    if (end < start || end >= pageCount()) return CardStatus::kOutOfRange;
    // Both ends are included, so 4 to 7 returns four pages. One guarded page refuses the whole
    // range, before out is touched.
    for (std::size_t p = start; p <= end; ++p) {
        if (guarded(p, false)) return CardStatus::kNotAuthenticated;
    }
    out.assign(pages_.begin() + static_cast<long>(start * kPage),
               pages_.begin() + static_cast<long>((end + 1) * kPage));
    // The password and its acknowledge never read back.
    std::size_t pwdPage = cfg0() + 2;
    // Starts at the later of start and the password page, so a range that ends below it is left
    // alone.
    for (std::size_t p = std::max(start, pwdPage); p <= end; ++p)
        std::fill_n(out.begin() + static_cast<long>((p - start) * kPage), kPage, 0);
    // One step per successful call, whatever the number of pages, and the count stays at its
    // maximum instead of wrapping.
    if ((access() & kCounterOn) != 0 && counter < 0xFFFFFF) {
        ++counter;
        save();
    }
    return CardStatus::kOk;
}

CardStatus NtagCard::write(std::size_t page, const Bytes& data) {
    if (page >= pageCount()) return CardStatus::kOutOfRange;
    if (data.size() != kPage) return CardStatus::kBadParameter;
    if (page < 2) return CardStatus::kDenied;  // the UID
    if (guarded(page, true)) return CardStatus::kNotAuthenticated;
    // Pages from here on never reach pages_. The first one sets pwd_; a later one hands the
    // current password back, so the data is dropped while the same checks apply.
    if (page >= cfg0() + 2) return changePassword(page == cfg0() + 2 ? data : pwd_);
    std::uint8_t* p = pages_.data() + page * kPage;
    for (std::size_t i = 0; i < kPage; ++i) {
        // Lock bytes and the capability container only gain bits.
        p[i] = page < kOtpPages ? static_cast<std::uint8_t>(p[i] | data[i]) : data[i];
    }
    save();
    return CardStatus::kOk;
}

CardStatus NtagCard::authenticate(const Bytes& pwd) {
    // A wrong password also ends an earlier successful authentication.
    authenticated_ = pwd == pwd_;
    return authenticated_ ? CardStatus::kOk : CardStatus::kAuthFailed;
}

CardStatus NtagCard::protect(std::uint8_t first, std::uint8_t acc) {
    // Tested against the settings still in force, so changing them needs the password once the
    // configuration pages are guarded.
    if (guarded(cfg0(), true)) return CardStatus::kNotAuthenticated;
    pages_[cfg0() * kPage + 3] = first;
    pages_[(cfg0() + 1) * kPage] = acc;
    save();
    return CardStatus::kOk;
}

CardStatus NtagCard::changePassword(const Bytes& pwd) {
    if (pwd.size() != kPage) return CardStatus::kBadParameter;
    if (guarded(cfg0() + 2, true)) return CardStatus::kNotAuthenticated;
    // authenticated_ is left as it is; the new password counts from the next authenticate() call.
    pwd_ = pwd;
    save();
    return CardStatus::kOk;
}

}  // namespace simcards
