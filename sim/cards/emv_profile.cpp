// The EMV card profile format: one statement per line, see profiles/README.emv.
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "simcards/emv_card.h"

#ifndef SIMCARDS_PROFILE_DIR
// Turns profile text into the structure a virtual card runs on. Placeholders are filled in over
// the whole text first, then each line is stripped of its comment and read as a keyword with
// arguments. Byte arguments go through a small recursive parser that counts object lengths itself.
// The ATR and faults belong to the card, while other statements apply to the file opened last, so
// a file line has to come before them. Any error in a statement ends the parse with an exception
// that gives the line.
#define SIMCARDS_PROFILE_DIR "."
#endif

namespace simcards {
namespace {
// Runs before comments are removed, so an unknown or unclosed placeholder is an error even behind
// a #. Inserted values are not scanned again for placeholders.
std::string substitute(const std::string& text, const std::map<std::string, std::string>& vars) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "${") == 0) {
            const std::size_t end = text.find('}', i);
            if (end == std::string::npos) throw std::runtime_error("profile: unterminated ${");
            const std::string name = text.substr(i + 2, end - i - 2);
            auto it = vars.find(name);
            if (it == vars.end()) throw std::runtime_error("profile: no value for ${" + name + "}");
            out += it->second;
            i = end + 1;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// Hex bytes, "ASCII text", and TAG( ... ) for an object whose length is counted here.
Bytes expr(const std::string& s, std::size_t& at, bool nested) {
    Bytes out;
    while (at < s.size()) {
        const char c = s[at];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++at;
        } else if (c == '"') {
            const std::size_t end = s.find('"', at + 1);
            if (end == std::string::npos) throw std::runtime_error("unterminated text");
            // Text is copied as it stands, so brackets between the quotes have no meaning.
            out.insert(out.end(), s.begin() + static_cast<long>(at) + 1, s.begin() + static_cast<long>(end));
            at = end + 1;
        } else if (c == ')') {
            if (!nested) throw std::runtime_error("unbalanced )");
            ++at;
            return out;
        } else if (std::isxdigit(static_cast<unsigned char>(c))) {
            std::size_t end = at;
            while (end < s.size() && std::isxdigit(static_cast<unsigned char>(s[end]))) ++end;
            // Each unbroken run of digits must make whole bytes. "9F 26" and "9F26" both give two
            // bytes, but "9 F26" is refused.
            if ((end - at) % 2 != 0) throw std::runtime_error("odd hex digits: " + s.substr(at, end - at));
            const Bytes b = hex(s.substr(at, end - at));
            at = end;
            // The bracket must follow the tag directly, since a bracket after a space is an
            // unexpected character.
            if (at < s.size() && s[at] == '(') {
                ++at;
                // The content is parsed first because its size is needed for the length, and
                // nested objects are counted from the inside out: 77(82(19 80)) becomes 77 04 82
                // 02 19 80.
                const Bytes v = expr(s, at, true);
                out.insert(out.end(), b.begin(), b.end());
                if (v.size() >= 0x100) throw std::runtime_error("object above 255 bytes");
                if (v.size() >= 0x80) out.push_back(0x81);
                out.push_back(static_cast<std::uint8_t>(v.size()));
                out.insert(out.end(), v.begin(), v.end());
            } else {
                out.insert(out.end(), b.begin(), b.end());
            }
        } else {
            throw std::runtime_error(std::string("unexpected character ") + c);
        }
    }
    // The text ended inside an object whose closing bracket never came.
    if (nested) throw std::runtime_error("unbalanced (");
    return out;
}

Bytes bytesOf(const std::string& s) {
    std::size_t at = 0;
    return expr(s, at, false);
}

// Adds the template tag 70 and the length that record contents are returned in, for values up to
// 255 bytes.
Bytes wrap70(const Bytes& v) {
    Bytes out{0x70};
    if (v.size() >= 0x80) out.push_back(0x81);
    out.push_back(static_cast<std::uint8_t>(v.size()));
    out.insert(out.end(), v.begin(), v.end());
    return out;
}

// Also reads the tag of a data statement, which for that reason must be written as two bytes.
std::uint16_t sw16(const std::string& s) {
    const Bytes b = hex(s);
    if (b.size() != 2) throw std::runtime_error("profile: status word of two bytes expected: " + s);
    return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}

Bytes name(const std::string& s) { return bytesOf(s); }

// Takes what is left of the line after the words already read, so it must be called after the
// other arguments.
std::string rest(std::istringstream& in) {
    std::string r;
    std::getline(in, r);
    return r;
}

EmvFault fault(std::istringstream& in) {
    EmvFault f;
    in >> f.command;
    std::string w;
    while (in >> w) {
        if (w == "skip") {
            in >> f.skip;
        } else if (w == "times") {
            in >> f.times;
        } else if (w == "sw") {
            std::string s;
            in >> s;
            f.sw = sw16(s);
        } else if (w == "fail") {
            f.fail = true;
        } else if (w == "truncate") {
            in >> f.truncate;
        } else if (w == "oversize") {
            in >> f.oversize;
        } else if (w == "body") {
            // The bytes run to the end of the line, so body or append has to be the last option,
            // and one fault cannot carry both.
            f.body = bytesOf(rest(in));
        } else if (w == "append") {
            f.append = bytesOf(rest(in));
        } else {
            throw std::runtime_error("profile: unknown fault option " + w);
        }
    }
    return f;
}
}  // namespace

EmvProfile parseEmvProfile(const std::string& text, const std::map<std::string, std::string>& vars) {
    // Fields that no statement sets keep the defaults of their type.
    EmvProfile p;
    std::istringstream lines(substitute(text, vars));
    std::string line;
    int no = 0;
    while (std::getline(lines, line)) {
        ++no;
        const std::size_t hash = line.find('#');
        // A # starts a comment wherever it stands, including inside quoted text, so text arguments
        // cannot contain one.
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream in(line);
        std::string key;
        if (!(in >> key)) continue;
        try {
            if (key == "atr") {
                p.atr = bytesOf(rest(in));
                continue;
            }
            if (key == "file") {
                std::string n;
                in >> n;
                // The order of file statements matters: SELECT by partial name tries files in this
                // order, and static data for the certificates comes from the last file with a GPO
                // response.
                p.files.push_back(EmvFile{});
                p.files.back().name = name(n);
                continue;
            }
            if (key == "fault") {
                p.faults.push_back(fault(in));
                continue;
            }
            // Everything below changes the last file, which would not exist yet.
            if (p.files.empty()) throw std::runtime_error("statement before the first file");
            EmvFile& f = p.files.back();
            if (key == "fci") {
                f.fci = bytesOf(rest(in));
            } else if (key == "sw") {
                std::string s;
                in >> s;
                f.sw = sw16(s);
            } else if (key == "record" || key == "rawrecord") {
                int sfi = 0, rec = 0;
                in >> sfi >> rec;
                const Bytes v = bytesOf(rest(in));
                // A record is given by its contents and gets its 70 template here. A rawrecord is
                // kept byte for byte, which allows records with a wrong or missing template.
                f.records[{sfi, rec}] = key == "record" ? wrap70(v) : v;
            } else if (key == "gpo") {
                f.gpo = bytesOf(rest(in));
            } else if (key == "gpo-sw") {
                std::string s;
                in >> s;
                f.gpoSw = sw16(s);
            } else if (key == "data") {
                std::string t;
                in >> t;
                // The value is written with its own tag and length, as GET DATA sends it back
                // unchanged.
                f.data[sw16(t)] = bytesOf(rest(in));
            } else if (key == "ia") {
                in >> f.iaFormat;
            } else if (key == "gac") {
                in >> f.gacFormat;
                std::string c;
                // CDA is enabled only when the word after the format number is exactly "cda". A
                // missing or different word switches it off.
                f.cda = (in >> c) && c == "cda";
            } else if (key == "gac-cid") {
                // at() throws when no byte is given, so an empty argument is reported with its
                // line number.
                f.gacCid = hex(rest(in)).at(0);
            } else if (key == "signed-cid") {
                f.signedCid = hex(rest(in)).at(0);
            } else if (key == "cdol-un") {
                in >> f.cdolUnOffset;
            } else if (key == "gpo-fdda") {
                std::string first;
                in >> first;
                // The first word is either "off" or the offset of the unpredictable number, so it
                // is read as text and converted afterwards. The offsets are byte positions in the
                // PDOL values the terminal sends.
                f.fdda = first != "off";
                if (f.fdda) {
                    f.fddaUn = std::stoul(first);
                    in >> f.fddaAmount >> f.fddaCurrency;
                    std::string b;
                    // A final "bad" makes the card hash one byte too many in its fDDA signature.
                    f.badFdda = (in >> b) && b == "bad";
                }
            } else if (key == "ccc") {
                f.ccc = bytesOf(rest(in));
            } else if (key == "ccc-sw") {
                std::string s;
                in >> s;
                f.cccSw = sw16(s);
            } else if (key == "iad") {
                f.iad = bytesOf(rest(in));
            } else if (key == "dyn") {
                f.dynamicNumber = bytesOf(rest(in));
            } else if (key == "imk") {
                // imk KEY PAN PSN; the PAN may come spaced as ${PAN} gives it.
                std::string k, t;
                in >> k;
                // Within this branch the name hides the rest() function above.
                std::vector<std::string> rest;
                while (in >> t) rest.push_back(t);
                // The last word is the PSN and all before it form the PAN. "12 34 5F 01" after the
                // key gives PSN "01" and PAN "12345F", which loses its F below and ends as
                // "12345".
                if (rest.size() < 2) throw std::runtime_error("imk needs a key, the PAN and the PSN");
                f.psn = rest.back();
                rest.pop_back();
                f.pan.clear();
                for (const auto& r : rest) f.pan += r;
                f.imk = hex(k);
                // The PAN as the card holds it in 5A: trailing F padding is not a digit.
                while (!f.pan.empty() && (f.pan.back() == 'F' || f.pan.back() == 'f')) f.pan.pop_back();
            } else if (key == "pin") {
                in >> f.pin;
                in >> f.pinTries;
            } else {
                throw std::runtime_error("unknown statement " + key);
            }
        } catch (const std::exception& e) {
            // Lines are counted after substitution, so the number fits the profile as written as
            // long as no inserted value contains a line break.
            throw std::runtime_error("profile line " + std::to_string(no) + ": " + e.what());
        }
    }
    return p;
}

// A name without a slash is looked up as NAME.emv in the profile directory, and anything with a
// slash is opened as a path. The text is returned with its placeholders still in it, as
// buildKeyChain and makeEmvCard each fill them differently.
std::string readEmvProfile(const std::string& nameOrPath) {
    std::ifstream in(nameOrPath.find('/') == std::string::npos
                         ? std::string(SIMCARDS_PROFILE_DIR) + "/" + nameOrPath + ".emv"
                         : nameOrPath);
    if (!in) throw std::runtime_error("no EMV profile " + nameOrPath);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace simcards
