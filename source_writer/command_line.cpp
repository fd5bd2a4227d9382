// The command line, the image and the control file.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "source_writer.h"

namespace {

const char usage_hint[] = " (usage: vespin-source [--no-vectors] [--entry ADDR]... [--control FILE] IMAGE)";

const char help_text[] =
    "Usage: vespin-source [--no-vectors] [--entry ADDR]... [--control FILE] [--] IMAGE\n"
    "Writes 8051 source of IMAGE, a raw program memory image of at most 65,536\n"
    "bytes, that as31 assembles back into the same bytes.\n"
    "\n"
    "  --no-vectors      start from the entries alone, not from the vectors\n"
    "  --entry ADDR      start from ADDR too (hexadecimal); may be repeated\n"
    "  --control FILE    read the control file FILE\n"
    "  --help            show this text\n"
    "  --version         show the program's name and version\n"
    "  --                end the options: IMAGE may then begin with -\n"
    "\n"
    "Lines of the control file (# begins a comment):\n"
    "  entry ADDR [NAME]   start from ADDR too, named NAME if one is given\n"
    "  label ADDR NAME     name ADDR\n"
    "  comment ADDR TEXT   a comment line before ADDR\n"
    "  words ADDR COUNT    a table of COUNT (decimal) code addresses at ADDR,\n"
    "                      high byte first, each an entry\n"
    "ADDR is hexadecimal, 0000 to FFFF, with or without 0x.\n";

// Writes `text` on standard output and ends the run with status 0, or 1
// when it cannot be written.
[[noreturn]] void answer(const char *text) {
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0 || std::fclose(stdout) != 0)
        fail(1, std::string("cannot write the text: ") + std::strerror(errno));
    std::exit(0);
}

std::string hex4(std::uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", unsigned(value));
    return text;
}

// Hexadecimal 0000 to FFFF, one to four digits, with or without "0x".
bool parse_address(const std::string &text, std::uint32_t &address) {
    std::size_t at = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 2 : 0;
    if (text.size() - at < 1 || text.size() - at > 4) return false;
    address = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        const int digit = c >= '0' && c <= '9' ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return false;
        address = address * 16 + unsigned(digit);
    }
    return true;
}

// The whole file, or a failure naming it.
std::string read_whole(const std::string &name, std::size_t limit, const char *what) {
    std::FILE *file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) fail(1, "cannot open " + std::string(what) + " " + name + ": " + std::strerror(errno));
    std::string bytes;
    // Room for a whole image at once, so that it is not copied as it grows.
    bytes.reserve(std::min(limit, largest_image) + 1);
    char block[1 << 14];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        bytes.append(block, got);
        if (bytes.size() > limit) {
            std::fclose(file);
            fail(1, too_large(name));
        }
    }
    const bool failed = std::ferror(file) != 0;
    const int cause = errno;
    std::fclose(file);
    if (failed) fail(1, "cannot read " + std::string(what) + " " + name + ": " + std::strerror(cause));
    return bytes;
}

// The words of a control line, split at blanks; with `rest`, the text after
// the first `rest` words is one more word, as it stands.
std::vector<std::string> words_of(const std::string &line, std::size_t rest) {
    std::vector<std::string> words;
    std::size_t at = 0;
    for (;;) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        if (at == line.size()) break;
        if (rest > 0 && words.size() == rest) {
            words.push_back(line.substr(at));
            break;
        }
        std::size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

class ControlFile {
public:
    ControlFile(SourceRequest &request, const std::string &name) : request_(request), name_(name) {}

    void read(const std::string &text) {
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            at = end + 1;
            ++line_;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            take(line);
        }
        // Names given to one address and the same, ignoring case, to
        // another are refused, as as31 refuses them.
        std::map<std::string, std::pair<std::uint32_t, int>> seen;
        for (const auto *names : {&request_.labels, &request_.entry_names})
            for (const auto &[address, given] : *names) {
                const std::string key = folded(given.name);
                const auto found = seen.find(key);
                if (found != seen.end() && found->second.first != address)
                    fail(1, name_ + " line " + std::to_string(std::max(given.line, found->second.second)) + ": " +
                                given.name + " is given to " + hex4(found->second.first) + " already");
                seen.emplace(key, std::make_pair(address, given.line));
            }
    }

private:
    [[noreturn]] void bad(const std::string &why) const {
        fail(1, name_ + " line " + std::to_string(line_) + ": " + why);
    }

    std::uint32_t address(const std::string &text) const {
        std::uint32_t value;
        if (!parse_address(text, value)) bad(text + " is not an address 0000 to FFFF");
        if (value >= request_.image.size())
            bad(hex4(value) + " lies outside the image of " + std::to_string(request_.image.size()) + " bytes");
        return value;
    }

    void name(std::map<std::uint32_t, GivenName> &names, std::uint32_t at, const std::string &given) const {
        const std::string fault = name_fault(given, at);
        if (!fault.empty()) bad(fault);
        const auto found = names.find(at);
        if (found != names.end() && found->second.name != given)
            bad(hex4(at) + " is named " + found->second.name + " already");
        names[at] = {given, line_};
    }

    void take(const std::string &line) {
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') return;
        const std::vector<std::string> head = words_of(line, 0);
        const std::string &what = head[0];
        if (what == "comment") {
            const std::vector<std::string> words = words_of(line, 2);
            if (words.size() < 2) bad("comment needs an address and a text");
            request_.comments[address(words[1])].push_back(words.size() > 2 ? words[2] : "");
            return;
        }
        // Other lines may end in a comment.
        std::vector<std::string> words;
        for (const std::string &word : head) {
            if (word[0] == '#') break;
            words.push_back(word);
        }
        if (what == "entry") {
            if (words.size() < 2 || words.size() > 3) bad("entry needs an address and may have a name");
            const std::uint32_t at = address(words[1]);
            request_.entries.push_back(at);
            if (words.size() == 3) name(request_.entry_names, at, words[2]);
        } else if (what == "label") {
            if (words.size() != 3) bad("label needs an address and a name");
            name(request_.labels, address(words[1]), words[2]);
        } else if (what == "words") {
            if (words.size() != 3) bad("words needs an address and a count");
            const std::uint32_t at = address(words[1]);
            const std::string &count = words[2];
            if (count.empty() || count.size() > 5 || count.find_first_not_of("0123456789") != std::string::npos ||
                std::stoul(count) == 0)
                bad(count + " is not a count of words, 1 or more");
            const std::uint32_t n = std::uint32_t(std::stoul(count));
            if (at + 2 * n > request_.image.size()) bad("the table of " + count + " words runs past the end of the image");
            request_.word_tables[at] = n;
        } else {
            bad("unknown line " + what + ": entry, label, comment, words or # are known");
        }
    }

    SourceRequest &request_;
    std::string name_;
    int line_ = 0;
};

}  // namespace

[[noreturn]] void fail(int status, const std::string &message) {
    std::fprintf(stderr, "vespin-source: %s\n", message.c_str());
    std::exit(status);
}

SourceRequest read_request(int argc, char **argv) {
    SourceRequest request;
    std::vector<std::string> entry_texts;
    std::string control;
    bool have_image = false;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (options_end || argument.size() < 2 || argument[0] != '-') {
            if (have_image) fail(2, "two images given, " + request.image_name + " and " + argument + usage_hint);
            request.image_name = argument;
            have_image = true;
            continue;
        }
        auto value = [&](const std::string &option) -> std::string {
            if (argument.size() > option.size() && argument.compare(0, option.size() + 1, option + "=") == 0)
                return argument.substr(option.size() + 1);
            if (argument != option) fail(2, "unknown option " + argument + usage_hint);
            if (i + 1 == argc) fail(2, option + " needs a value" + usage_hint);
            return argv[++i];
        };
        if (argument == "--") {
            options_end = true;
        } else if (argument == "--help") {
            answer(help_text);
        } else if (argument == "--version") {
            answer("vespin-source (vespin-plovan) " VESPIN_VERSION "\n");
        } else if (argument == "--no-vectors") {
            request.vectors = false;
        } else if (argument.compare(0, 7, "--entry") == 0) {
            entry_texts.push_back(value("--entry"));
        } else if (argument.compare(0, 9, "--control") == 0) {
            if (!control.empty()) fail(2, "--control is given twice" + std::string(usage_hint));
            control = value("--control");
            if (control.empty()) fail(2, "--control needs a file name" + std::string(usage_hint));
        } else {
            fail(2, "unknown option " + argument + usage_hint);
        }
    }
    std::vector<std::uint32_t> entries;
    for (const std::string &text : entry_texts) {
        std::uint32_t address;
        if (!parse_address(text, address)) fail(2, "--entry " + text + " is not an address 0000 to FFFF" + usage_hint);
        entries.push_back(address);
    }
    if (!have_image) fail(2, std::string("no image given") + usage_hint);

    const std::string bytes = read_whole(request.image_name, largest_image, "the image");
    request.image.assign(bytes.begin(), bytes.end());
    for (std::uint32_t address : entries) {
        if (address >= request.image.size())
            fail(1, "entry " + hex4(address) + " lies outside the image of " + std::to_string(request.image.size()) +
                        " bytes");
        request.entries.push_back(address);
    }
    if (!control.empty()) {
        ControlFile file(request, control);
        file.read(read_whole(control, std::string().max_size(), "the control file"));
    }
    return request;
}
