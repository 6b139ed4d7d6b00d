// Font files built byte by byte for the tests of the sfnt reading: a table directory over given
// tables, collections of such fonts, and name tables, so that each test can make one field lie;
// and a temporary folder to write them in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace morv_test {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
inline void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v >> 16);
    Put16(b, v & 0xFFFF);
}
inline void Set16(Bytes& b, std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}
inline void Set32(Bytes& b, std::size_t at, std::uint32_t v) {
    Set16(b, at, v >> 16);
    Set16(b, at + 2, v & 0xFFFF);
}
inline unsigned Get16(const Bytes& b, std::size_t at) {
    return static_cast<unsigned>(b.at(at)) << 8 | b.at(at + 1);
}
inline std::uint32_t Get32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(Get16(b, at)) << 16 | Get16(b, at + 2);
}

struct Table {
    std::uint32_t tag;
    Bytes data;
};

// Where the tag's entry stands in a single font's table directory; 0 when it has none.
inline std::size_t EntryOf(const Bytes& font, std::uint32_t tag) {
    const unsigned count = Get16(font, 4);
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t at = 12 + 16 * std::size_t{i};
        if (Get32(font, at) == tag) {
            return at;
        }
    }
    return 0;
}

// A single font of the given tables, laid out after the directory in order, 4-byte aligned.
inline Bytes Font(const std::vector<Table>& tables) {
    Bytes out;
    Put32(out, 0x00010000);
    Put16(out, static_cast<unsigned>(tables.size()));
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    std::size_t at = 12 + 16 * tables.size();
    for (const Table& table : tables) {
        Put32(out, table.tag);
        Put32(out, 0);
        Put32(out, static_cast<std::uint32_t>(at));
        Put32(out, static_cast<std::uint32_t>(table.data.size()));
        at += (table.data.size() + 3) & ~std::size_t{3};
    }
    for (const Table& table : tables) {
        out.insert(out.end(), table.data.begin(), table.data.end());
        out.resize((out.size() + 3) & ~std::size_t{3});
    }
    return out;
}

struct Name {
    unsigned platform, encoding, language, id;
    std::string text; // stored as given
};

// A name table: header, records, then the strings in order (storage right after the records).
inline Bytes NameTable(const std::vector<Name>& names) {
    Bytes out;
    Put16(out, 0);
    Put16(out, static_cast<unsigned>(names.size()));
    Put16(out, static_cast<unsigned>(6 + 12 * names.size()));
    unsigned offset = 0;
    for (const Name& name : names) {
        for (const unsigned v : {name.platform, name.encoding, name.language, name.id,
                                 static_cast<unsigned>(name.text.size()), offset}) {
            Put16(out, v);
        }
        offset += static_cast<unsigned>(name.text.size());
    }
    for (const Name& name : names) {
        out.insert(out.end(), name.text.begin(), name.text.end());
    }
    return out;
}

// A collection of the fonts: its header, then each font with its table offsets moved by where
// the font starts.
inline Bytes Collection(std::vector<Bytes> fonts) {
    Bytes ttc;
    Put32(ttc, 0x74746366); // 'ttcf'
    Put32(ttc, 0x00010000);
    Put32(ttc, static_cast<std::uint32_t>(fonts.size()));
    auto start = static_cast<std::uint32_t>(12 + 4 * fonts.size());
    for (const Bytes& font : fonts) {
        Put32(ttc, start);
        start += static_cast<std::uint32_t>(font.size());
    }
    for (Bytes& font : fonts) {
        const auto at = static_cast<std::uint32_t>(ttc.size());
        const unsigned count = Get16(font, 4);
        for (unsigned i = 0; i < count; ++i) {
            const std::size_t entry = 12 + 16 * std::size_t{i} + 8;
            Set32(font, entry, Get32(font, entry) + at);
        }
        ttc.insert(ttc.end(), font.begin(), font.end());
    }
    return ttc;
}

// A folder of its own under /tmp, removed with what it holds.
class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/morv-sfnt-XXXXXX";
        path_ = mkdtemp(name) != nullptr ? name : "";
    }
    ~TempDir() {
        if (!path_.empty()) {
            std::system(("rm -rf '" + path_ + "'").c_str());
        }
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

} // namespace morv_test
