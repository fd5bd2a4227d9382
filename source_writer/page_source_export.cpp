// The browser edition's entry to vespin-source, in a module without a file
// system: the page puts the image and its name into the module's memory,
// writes the source, and takes the source text, the warning or failure
// that standard error would carry, and a map of the image.
//
//   vespin_source_image(size)  room for the image, then
//   vespin_source_name(length) room for its name as given, then
//   vespin_source_write(size, length) gives the exit status, 0 or 1
//   vespin_source_text(), vespin_source_text_length()  the source
//   vespin_source_error()      the text of standard error, NUL-terminated
//   vespin_source_map()        a byte per image byte: 0 data, 1 code,
//                              2 text (a string of the source), 3 fill
//                              (a run of 16 or more bytes of 00h or FFh
//                              that is data)
#include <emscripten.h>

#include <string>
#include <vector>

#include "source_writer.h"

namespace {

std::string source_text;
std::string error_text;
std::vector<std::uint8_t> image_room;
std::string name_room;
std::vector<std::uint8_t> image_map;

// Runs of data at least this long are fill.
constexpr std::size_t shortest_fill = 16;

void map_image(const SourceRequest &request, const CodeMap &code) {
    const std::vector<std::uint8_t> &image = request.image;
    image_map.assign(image.size(), 0);
    for (std::size_t at = 0; at < image.size(); ++at) {
        if (!code.instruction_start[at]) continue;
        const int length = decode_in_image(image, std::uint32_t(at)).length;
        for (std::size_t k = at; k < at + std::size_t(length) && k < image.size(); ++k) image_map[k] = 1;
    }
    for (std::size_t at = 0; at < image.size();) {
        std::size_t end = at;
        const auto same_run = [&](std::size_t k) {
            return image_map[k] == 0 && (image[k] == image[at]) && (image[at] == 0x00 || image[at] == 0xFF);
        };
        // Text as the source writes it.
        const auto character = [&](std::size_t k) { return image_map[k] == 0 && string_character(image[k]); };
        if (image_map[at] == 0 && (image[at] == 0x00 || image[at] == 0xFF)) {
            while (end < image.size() && same_run(end)) ++end;
            if (end - at >= shortest_fill)
                for (std::size_t k = at; k < end; ++k) image_map[k] = 3;
        } else if (character(at)) {
            while (end < image.size() && character(end)) ++end;
            if (end - at >= shortest_string)
                for (std::size_t k = at; k < end; ++k) image_map[k] = 2;
        }
        at = end > at ? end : at + 1;
    }
}

}  // namespace

// The source goes into source_text.
SourceOutput &SourceOutput::append_long(const char *text, std::size_t length) {
    flush();
    source_text.append(text, length);
    return *this;
}
void SourceOutput::flush() {
    source_text.append(block_, used_);
    used_ = 0;
}
void SourceOutput::finish() { flush(); }

extern "C" {

EMSCRIPTEN_KEEPALIVE std::uint8_t *vespin_source_image(int size) {
    image_room.assign(std::size_t(size), 0);
    return image_room.data();
}

EMSCRIPTEN_KEEPALIVE char *vespin_source_name(int length) {
    name_room.assign(std::size_t(length), '\0');
    return &name_room[0];
}

EMSCRIPTEN_KEEPALIVE int vespin_source_write(int size, int name_length) {
    static SourceOutput output;
    source_text.clear();
    error_text.clear();
    image_map.clear();
    SourceRequest request;
    request.image_name.assign(name_room.data(), std::size_t(name_length));
    if (std::size_t(size) > largest_image) {
        error_text = "vespin-source: " + too_large(request.image_name) + "\n";
        return 1;
    }
    request.image.assign(image_room.begin(), image_room.begin() + size);
    const CodeMap code = trace_code(request);
    if (write_source(request, code, output)) error_text = last_byte_warning;
    output.finish();
    map_image(request, code);
    return 0;
}

EMSCRIPTEN_KEEPALIVE const char *vespin_source_text() { return source_text.data(); }
EMSCRIPTEN_KEEPALIVE int vespin_source_text_length() { return int(source_text.size()); }
EMSCRIPTEN_KEEPALIVE const char *vespin_source_error() { return error_text.c_str(); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t *vespin_source_map() { return image_map.data(); }

}
