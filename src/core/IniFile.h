#pragma once

#include <QString>

// A plain Windows-style INI file ("[Section]" lines, then "Key=Value"), read and written as text so
// other sections, keys, comments and their order stay as they are. Sections and keys match in any case.
namespace IniFile {
// Empty when the file, the section or the key is missing.
QString read(const QString& path, const QString& section, const QString& key);
// Replaces the key's value, or adds the key (and the section) when missing. Written whole via
// QSaveFile; throws AppError when the file cannot be written.
void write(const QString& path, const QString& section, const QString& key, const QString& value);
} // namespace IniFile
