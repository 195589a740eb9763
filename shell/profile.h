// Settings files in the profile format: lines "[Section]" and "Key=Value". Reading follows
// the rules of the format: section and key names ignore letter case, blanks around names and
// values go, the first of two equal keys counts, a line that is neither a section nor a key
// (a '[' line without ']' too) is skipped, keys before any section are ignored, and an
// integer key whose value is not a 32-bit integer reads as its default. Writing builds the
// file whole, in the order the keys are written, with LF line ends; a reader takes CR LF too.
// Comment lines (beginning with ';' or '#') are kept where they stand: before the key or
// section line that follows them, or at the end of their section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "forms/homefiles.h"

class ProfileFile {
public:
    // Parses the text of a file.
    void parse(const std::string& text);
    // Reads the file as readhomefile reads it (forms/homefiles.h): a missing file reads as
    // empty, a refused one (named in a warning unless `quiet`) as far as it was read.
    HomeFileRead load(const std::string& path, bool quiet = false);

    // True and the value when the key is present.
    bool find(const std::string& section, const std::string& key, std::string& value) const;
    std::string readString(const std::string& section, const std::string& key,
                           const std::string& def) const;
    int readInteger(const std::string& section, const std::string& key, int def) const;
    bool readBool(const std::string& section, const std::string& key, bool def) const;

    // Writing: keys are kept in the order written, each section where it first appears.
    void writeString(const std::string& section, const std::string& key, const std::string& value);
    void writeInteger(const std::string& section, const std::string& key, long long value);
    void writeBool(const std::string& section, const std::string& key, bool value);
    // Adds the keys of `other` this file does not have, each to its section (a section this
    // file does not have, an empty one too, goes after its own), in the order they stand
    // there; the comment lines of `other` stay before the same keys and at the end of the
    // same sections.
    void keepOthers(const ProfileFile& other);
    // The file's text.
    std::string text() const;
    // Writes the file whole beside the old one and renames it over it; false on failure.
    bool save(const std::string& path) const;

private:
    // Names are found through their lower-case forms (the format ignores letter case), so
    // reading and writing a file of n keys takes time in proportion to n.
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> keys;
        // Open addressing over the keys' lower-case forms: each slot 0 (empty) or the key's
        // position + 1; at most half full.
        std::vector<std::uint32_t> slots;
        // The position of the key, or -1.
        long position(const std::string& key) const;
        // The position of the key, appended (with an empty value) when it is not there.
        std::size_t place(const std::string& key);
        // The comment lines before each key (each with its line end; none past the end) and
        // after the last.
        std::vector<std::string> notes;
        std::string tail;
    };
    std::string head_;  // the comment lines before the first section
    std::vector<Section> sections_;
    std::unordered_map<std::string, std::size_t> sectionIndex_;  // lower-case name -> position
    Section* section(const std::string& name, bool make);
    const Section* section(const std::string& name) const;
};

// Parses a whole 32-bit decimal integer (optional sign, nothing else); false otherwise.
bool parseint32(const std::string& text, int& out);
