#pragma once

#include <QString>

// Packs the first four characters of a file extension into one integer (base 37 over
// " 0123456789abcdefghijklmnopqrstuvwxyz", padded on the left with blanks), so extension
// statistics travel as short numeric names. Ids run from 0 to 1874160 ("zzzz").
class ExtensionCodec {
public:
    // Throws std::invalid_argument ("Invalid character in extension: " and the character)
    // for a character outside the alphabet after lower-casing.
    static int extToId(const QString& extension);
    static QString extToIdString(const QString& extension);
};
