// Text between the check run's bytes and Qt's strings: display lines and
// file paths.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace vormel::app {

// Report lines carry song texts as they stand in the song. Valid UTF-8 is
// shown as such; anything else is read as Shift-JIS, the usual encoding of
// those texts, and byte for byte as Latin-1 where no Shift-JIS decoder exists.
QString displayText(std::string_view bytes);

// File names are bytes on this system; Qt's file-name conversion maps them
// both ways without loss.
QString pathText(std::string_view path);
std::string pathBytes(const QString& path);

}  // namespace vormel::app
