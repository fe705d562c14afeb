#pragma once

#include <QString>

// Byte counts as short texts in powers of 1024.
namespace FileSizeFormatter {

// "0 B" for zero; "1023 B", "2 KB" (B and KB as whole numbers), "1.5 MB", "1 GB" (MB and up
// with at most one decimal). A negative value comes back as its plain number. Values below
// one byte show in bytes; values of 1024 TB and more stay in TB.
QString readableFileSize(double value);

// An exact byte count for a limit in a message: "512 MiB", "64 KiB", "1000 bytes" (the
// largest unit that divides it).
QString exactSize(qint64 bytes);

} // namespace FileSizeFormatter
