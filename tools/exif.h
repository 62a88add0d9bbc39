#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <vector>

#include "tools/info.h"

// The EXIF tags of the info of a picture, read from and written into the picture's bytes
// through the EXIF library.
namespace quillon::tools {

// The picture fields (date taken, artist, copyright, description) of the picture's
// EXIF; an empty info when the EXIF cannot be read.
FileInfo read_exif_fields(const ExifBytes& picture);

struct ExifEdit {
    std::map<InfoField, std::string> fields;  // the picture fields to set (empty: remove)
    bool remove_location = false;
};

struct ExifEdited {
    std::vector<std::uint8_t> bytes;
    bool location_elsewhere = false;  // an XMP packet still names a place
};

// The picture with its EXIF edited, or the EXIF library's error text.
std::expected<ExifEdited, std::string> edit_exif(const ExifBytes& picture, const ExifEdit& edit);

}  // namespace quillon::tools
