#pragma once

#include <QString>

// The text with its first character upper-cased; an empty text is returned unchanged.
QString capitalizeFirst(QString text);
