// The Java native methods of each class family (java/natives/<family>.txt) against the classes that
// declare them and the bridge's entry points in tests/exports: the three name the same methods.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs of white space as one space, none at either end, after "(" or before ")" and ",".
std::string squeezed(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!out.empty() && out.back() != ' ' && out.back() != '(') out.push_back(' ');
            continue;
        }
        if ((c == ')' || c == ',') && !out.empty() && out.back() == ' ') out.pop_back();
        out.push_back(c);
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Java source without its comments (string and character literals kept as they are).
std::string withoutComments(const std::string& src) {
    std::string out;
    for (std::size_t i = 0; i < src.size(); ++i) {
        if (src[i] == '"' || src[i] == '\'') {
            const char quote = src[i];
            out.push_back(src[i]);
            for (++i; i < src.size() && src[i] != quote; ++i) {
                if (src[i] == '\\' && i + 1 < src.size()) out.push_back(src[i++]);
                out.push_back(src[i]);
            }
            if (i < src.size()) out.push_back(src[i]);
        } else if (src.compare(i, 2, "//") == 0) {
            while (i < src.size() && src[i] != '\n') ++i;
            out.push_back('\n');
        } else if (src.compare(i, 2, "/*") == 0) {
            const std::size_t end = src.find("*/", i + 2);
            i = end == std::string::npos ? src.size() : end + 1;
            out.push_back(' ');
        } else {
            out.push_back(src[i]);
        }
    }
    return out;
}

// The declarations after "public static native" in a Java source, squeezed.
std::set<std::string> nativesOf(const std::string& path) {
    const std::string src = withoutComments(readFile(path));
    const std::string marker = "public static native ";
    std::set<std::string> out;
    for (std::size_t at = src.find(marker); at != std::string::npos; at = src.find(marker, at + 1)) {
        const std::size_t from = at + marker.size(), end = src.find(';', from);
        out.insert(squeezed(src.substr(from, end - from)));
    }
    return out;
}

// A JNI symbol's part for a Java name: dots become "_", an underscore "_1".
std::string mangled(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '.') {
            out += '_';
        } else if (c == '_') {
            out += "_1";
        } else {
            out += c;
        }
    }
    return out;
}

struct Family {
    std::map<std::string, std::string> className;  // tag -> fully qualified name
    std::map<std::string, std::string> source;     // tag -> Java source path
    std::string exports;
    std::map<std::string, std::set<std::string>> declared;  // tag -> declarations of the list
};

Family readList(const std::string& root, const std::string& path) {
    Family f;
    std::istringstream in(readFile(root + "/" + path));
    std::vector<std::pair<std::string, std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "@class") {
            std::string tag, name, file;
            words >> tag >> name >> file;
            f.className[tag] = name;
            f.source[tag] = root + "/" + file;
        } else if (first == "@exports") {
            words >> f.exports;
            f.exports = root + "/" + f.exports;
        } else {
            std::string rest;
            std::getline(words, rest);
            rows.emplace_back(first, squeezed(rest));
        }
    }
    for (const auto& [classes, declaration] : rows) {
        for (const auto& [tag, name] : f.className) {
            if (classes == "both" || classes == tag) f.declared[tag].insert(declaration);
        }
        EXPECT_TRUE(classes == "both" || f.className.count(classes) == 1)
            << path << ": '" << classes << "' is no class of the list (" << declaration << ")";
    }
    return f;
}

std::string methodName(const std::string& declaration) {
    const std::size_t open = declaration.find('(');
    const std::size_t space = declaration.rfind(' ', open);
    return declaration.substr(space + 1, open - space - 1);
}

class Natives : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { family = readList(TARVIX_SOURCE_DIR, GetParam()); }
    Family family;
};

TEST_P(Natives, EachClassDeclaresExactlyItsRows) {
    ASSERT_FALSE(family.className.empty());
    for (const auto& [tag, name] : family.className) {
        const std::set<std::string> inClass = nativesOf(family.source[tag]);
        ASSERT_FALSE(inClass.empty()) << family.source[tag];
        for (const std::string& d : family.declared[tag])
            EXPECT_EQ(inClass.count(d), 1u) << name << " lacks the list's " << d;
        for (const std::string& d : inClass)
            EXPECT_EQ(family.declared[tag].count(d), 1u)
                << name << " declares " << d << ", which " << GetParam() << " does not list for " << tag;
    }
}

TEST_P(Natives, TheExportsNameExactlyTheRows) {
    std::set<std::string> want;
    for (const auto& [tag, name] : family.className) {
        for (const std::string& d : family.declared[tag])
            want.insert("Java_" + mangled(name) + "_" + mangled(methodName(d)));
    }
    std::set<std::string> listed;
    std::istringstream in(readFile(family.exports));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("^Java_", 0) == 0 && line.size() > 2 && line.back() == '$')
            listed.insert(line.substr(1, line.size() - 2));
    }
    for (const std::string& s : want) EXPECT_EQ(listed.count(s), 1u) << family.exports << " lacks ^" << s << "$";
    for (const std::string& s : listed)
        EXPECT_EQ(want.count(s), 1u) << family.exports << " names " << s << ", which " << GetParam() << " has not";
}

std::string familyName(const ::testing::TestParamInfo<const char*>& i) {
    std::string n = i.param;
    n = n.substr(n.rfind('/') + 1);
    return n.substr(0, n.find('.'));
}

INSTANTIATE_TEST_SUITE_P(Families, Natives, ::testing::Values("java/natives/device.txt", "java/natives/kernel.txt"),
                         familyName);

}  // namespace
