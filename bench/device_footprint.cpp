// Footprint of the two shared libraries as this (Release) build makes them: file size, code and
// read-only data, writable static data (.data and .bss, the part every process pays for in RAM),
// and the three largest symbols of each kind, read from the libraries' own symbol tables.
#include <cxxabi.h>
#include <elf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Symbol {
    std::string name;
    std::size_t size;
};

// The four section totals come from the section headers, not from the symbols. They needn't add up
// to the file size: .bss takes no room in the file, while symbol tables and debug data do without
// being loaded.
struct Footprint {
    std::size_t file = 0, text = 0, rodata = 0, data = 0, bss = 0;
    std::vector<Symbol> code, writable;  // largest first
};

// Names that aren't mangled C++, such as plain C functions, fail to demangle and are kept as they
// are. The buffer is malloc'ed by the ABI call, hence free, which also accepts null.
std::string demangle(const char* name) {
    int status = 0;
    char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = status == 0 && d != nullptr ? d : name;
    std::free(d);
    return out;
}

// Writable sections count as static data; executable and read-only allocated ones as code.
bool readElf(const char* path, Footprint& f) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> img((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that couldn't be opened leaves img empty and fails the size test, which has to come
    // before the header bytes are read.
    if (img.size() < sizeof(Elf64_Ehdr) || std::memcmp(img.data(), ELFMAG, SELFMAG) != 0 ||
        img[EI_CLASS] != ELFCLASS64) {
        return false;
    }
    f.file = img.size();
    Elf64_Ehdr eh;
    std::memcpy(&eh, img.data(), sizeof eh);
    if (eh.e_shoff + std::size_t(eh.e_shnum) * sizeof(Elf64_Shdr) > img.size()) return false;
    std::vector<Elf64_Shdr> sh(eh.e_shnum);
    std::memcpy(sh.data(), img.data() + eh.e_shoff, sh.size() * sizeof(Elf64_Shdr));
    // Runs parallel to sh, so a symbol's section index looks up its kind directly.
    enum Kind { kOther, kCode, kWritable };
    std::vector<Kind> kind(sh.size(), kOther);
    for (std::size_t i = 0; i < sh.size(); ++i) {
        const Elf64_Shdr& s = sh[i];
        // Sections not loaded at run time, such as .symtab and debug data, stay kOther.
        if ((s.sh_flags & SHF_ALLOC) == 0) continue;
        if ((s.sh_flags & SHF_WRITE) != 0) {
            kind[i] = kWritable;
            (s.sh_type == SHT_NOBITS ? f.bss : f.data) += s.sh_size;
        } else {
            // Constants share kCode with functions, so the "largest code" list can name a lookup
            // table.
            kind[i] = kCode;
            ((s.sh_flags & SHF_EXECINSTR) != 0 ? f.text : f.rodata) += s.sh_size;
        }
    }
    for (const Elf64_Shdr& s : sh) {
        // A symbol table's sh_link is the index of its string table. A stripped library has no
        // SHT_SYMTAB, which leaves both lists empty.
        if (s.sh_type != SHT_SYMTAB || s.sh_link >= sh.size()) continue;
        const Elf64_Shdr& strs = sh[s.sh_link];
        if (s.sh_offset + s.sh_size > img.size() || strs.sh_offset + strs.sh_size > img.size()) return false;
        for (std::size_t at = 0; at + sizeof(Elf64_Sym) <= s.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, img.data() + s.sh_offset + at, sizeof sym);
            // Reserved indices such as SHN_ABS (0xfff1) normally lie beyond the section count and
            // drop out here. Undefined symbols have index 0, the null section, whose kind is
            // kOther, so the next test drops them.
            if (sym.st_size == 0 || sym.st_shndx >= sh.size() || sym.st_name >= strs.sh_size) continue;
            const Kind k = kind[sym.st_shndx];
            if (k == kOther) continue;
            Symbol entry{demangle(img.data() + strs.sh_offset + sym.st_name), std::size_t(sym.st_size)};
            (k == kCode ? f.code : f.writable).push_back(entry);
        }
    }
    for (auto* list : {&f.code, &f.writable}) {
        std::sort(list->begin(), list->end(), [](const Symbol& a, const Symbol& b) { return a.size > b.size; });
    }
    return true;
}

std::string largest(const std::vector<Symbol>& list) {
    std::string out;
    for (std::size_t i = 0; i < list.size() && i < 3; ++i) {
        std::string name = list[i].name;
        // Cuts to 57 characters plus three dots, 60 in all; long template names would otherwise
        // swamp the line.
        if (name.size() > 60) name = name.substr(0, 57) + "...";
        out += (i ? ", " : "") + name + " " + std::to_string(list[i].size);
    }
    return out.empty() ? "(no symbol table)" : out;
}

void report(const char* label, const char* path) {
    Footprint f;
    // A library that can't be read costs only its own lines: main goes on to the next one and
    // still returns 0.
    if (!readElf(path, f)) {
        std::printf("footprint %s: cannot read %s\n", label, path);
        return;
    }
    std::printf("footprint %s: file %zu bytes, code %zu + read-only data %zu, static data %zu (.data %zu, .bss %zu)\n",
                label, f.file, f.text, f.rodata, f.data + f.bss, f.data, f.bss);
    std::printf("  largest static data: %s\n", largest(f.writable).c_str());
    std::printf("  largest code and read-only data: %s\n", largest(f.code).c_str());
}
}  // namespace

int main() {
    std::printf("== footprint of the Release libraries (bytes) ==\n");
    report("libTarvixJni.so", TARVIX_DEVICE_LIBRARY);
    report("libNalvoJni.so", TARVIX_KERNEL_LIBRARY);
    return 0;
}
